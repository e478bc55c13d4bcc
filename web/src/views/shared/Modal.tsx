// A modal dialog: a backdrop over the page, the keyboard kept inside the dialog (Tab and
// Shift+Tab wrap around, focus that strays outside is brought back), Escape closes it, and
// the keyboard returns to where it was when the dialog goes away. Dialogs opened from a
// dialog stack: only the top one keeps the keyboard.

import type { ComponentChildren, TargetedKeyboardEvent } from "preact";
import { useEffect, useId, useLayoutEffect, useRef } from "preact/hooks";
import "./shared.css";

const FOCUSABLE = [
  "button:not([disabled])",
  "a[href]",
  "input:not([disabled]):not([type=hidden])",
  "select:not([disabled])",
  "textarea:not([disabled])",
  "[tabindex]:not([tabindex='-1'])",
].join(", ");

/** The open dialogs, bottom first. */
const stack: HTMLElement[] = [];

export function focusablesIn(root: Element): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(FOCUSABLE)].filter((el) => !el.closest("[inert]"));
}

/** Whether a modal dialog is open (the views keep their hands off the keyboard then). */
export function modalOpen(): boolean {
  return stack.length > 0;
}

export interface ModalProps {
  title: ComponentChildren;
  /** Escape, and whatever else the dialog offers to get away. */
  onClose: () => void;
  children: ComponentChildren;
  /** The id of the element that describes the dialog. */
  describedBy?: string;
  class?: string;
  testId?: string;
}

export function Modal({ title, onClose, children, describedBy, class: extra, testId }: ModalProps) {
  const dialog = useRef<HTMLDivElement>(null);
  const close = useRef(onClose);
  close.current = onClose;
  const id = useId();

  useLayoutEffect(() => {
    const el = dialog.current!;
    const previous = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    stack.push(el);
    const first = el.querySelector<HTMLElement>("[data-autofocus]") ?? focusablesIn(el)[0] ?? el;
    first.focus();
    return () => {
      stack.splice(stack.indexOf(el), 1);
      const active = document.activeElement;
      const lost = !active || active === document.body || el.contains(active) || !active.isConnected;
      if (lost && previous?.isConnected) previous.focus();
    };
  }, []);

  // Focus that moves outside the top dialog (a click on the page, a script) comes back.
  useEffect(() => {
    const onFocusIn = (e: FocusEvent) => {
      const el = dialog.current;
      if (!el || stack[stack.length - 1] !== el) return;
      const target = e.target as Node | null;
      if (target && !el.contains(target)) (focusablesIn(el)[0] ?? el).focus();
    };
    document.addEventListener("focusin", onFocusIn);
    return () => document.removeEventListener("focusin", onFocusIn);
  }, []);

  const onKeyDown = (e: TargetedKeyboardEvent<HTMLDivElement>) => {
    if (e.key === "Escape") {
      e.preventDefault();
      e.stopPropagation();
      close.current();
    } else if (e.key === "Tab") {
      const items = focusablesIn(e.currentTarget);
      e.stopPropagation();
      if (items.length === 0) {
        e.preventDefault();
        return;
      }
      const at = items.indexOf(document.activeElement as HTMLElement);
      const next = e.shiftKey ? (at <= 0 ? items.length - 1 : at - 1) : at === items.length - 1 || at < 0 ? 0 : at + 1;
      e.preventDefault();
      items[next]!.focus();
    }
  };

  return (
    <div class="modal-backdrop" data-testid={testId ? `${testId}-backdrop` : undefined}>
      <div
        ref={dialog}
        class={extra ? `modal ${extra}` : "modal"}
        role="dialog"
        aria-modal="true"
        aria-labelledby={`${id}-title`}
        aria-describedby={describedBy}
        tabIndex={-1}
        data-testid={testId}
        onKeyDown={onKeyDown}
      >
        <h2 class="modal-title" id={`${id}-title`}>
          {title}
        </h2>
        {children}
      </div>
    </div>
  );
}
