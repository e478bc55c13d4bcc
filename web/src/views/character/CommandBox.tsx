// The command box of a character window (and of the shared command line): a text area
// that grows with its text, Enter to send, Up and Down through the input history, and an
// optional menu of recent commands. Every rule about what a command does, what enters the
// history and whether the text stays in the box is the core's (entry.submit and the
// history intents); the box only reads the keyboard and shows the answers.

import type { Ref, TargetedEvent, TargetedFocusEvent, TargetedKeyboardEvent } from "preact";
import { useEffect, useId, useImperativeHandle, useLayoutEffect, useRef, useState } from "preact/hooks";
import type { HistoryDirection, IntentSink } from "../../core/intents";
import {
  composingKey,
  isKeptSelection,
  menuIndex,
  menuLabel,
  readBrowseText,
  readEntryOutcome,
  readRecentEntries,
  verticalKeyTarget,
  withCommandModifier,
} from "./commandEntry";
import { NO_RECENT_COMMANDS, PASSWORD_PLACEHOLDER, RECENT_COMMANDS } from "./strings";

export interface CommandBoxHandle {
  /** Gives the keyboard to the box (the password field at a password prompt). */
  focus(): void;
}

export interface CommandBoxProps {
  core: IntentSink;
  /** The input history the box adds to and browses. */
  history: string;
  /** The sessions a command goes to. */
  sessions: readonly string[];
  /** Shows the masked single-line field instead of the text area. */
  passwordPrompt?: boolean;
  /** The player's choice to keep a sent command in the box, selected. */
  keepInput?: boolean;
  /** Shows the "Recent commands" button beside the box. */
  historyButton?: boolean;
  placeholder: string;
  /** The box's accessible name; the placeholder when absent. */
  label?: string;
  /** Enter in an empty box found the session offline: connect it again. */
  onReconnect: () => void;
  /** Runs an action that sends intents and shows a failure's message. */
  attempt: (action: () => void) => void;
  ref?: Ref<CommandBoxHandle>;
  /** Passed to the field (the tests find it by this). */
  testId?: string;
}

type Field = HTMLTextAreaElement | HTMLInputElement;

interface Caret {
  start: number;
  end: number;
}

/** Sets the text area's height to its content; CSS caps it at ten lines, beyond which it scrolls. */
function fitHeight(area: HTMLTextAreaElement, mayShrink: boolean): void {
  const top = area.scrollTop;
  if (mayShrink) area.style.height = "";
  const borders = area.offsetHeight - area.clientHeight;
  if (area.scrollHeight > area.clientHeight) area.style.height = `${area.scrollHeight + borders}px`;
  area.scrollTop = top;
}

/** The caret position just before the text's last character (a whole surrogate pair). */
function beforeLastCharacter(text: string): number {
  const last = Array.from(text).pop() ?? "";
  return text.length - last.length;
}

export function CommandBox({
  core,
  history,
  sessions,
  passwordPrompt = false,
  keepInput = false,
  historyButton = false,
  placeholder,
  label,
  onReconnect,
  attempt,
  ref,
  testId = "command-input",
}: CommandBoxProps) {
  const [text, setText] = useState("");
  /** What is typed at a password prompt; never shown in the text area. */
  const [secret, setSecret] = useState("");
  /** A caret or selection to set once the new text is in the field. */
  const [caret, setCaret] = useState<Caret | null>(null);
  const area = useRef<HTMLTextAreaElement>(null);
  const masked = useRef<HTMLInputElement>(null);
  /** The last command's text while it stays in the box. */
  const kept = useRef<string | null>(null);
  /** True from the first history.browse until the next edit. */
  const browsing = useRef(false);
  const composing = useRef(false);
  const shownLength = useRef(0);

  useImperativeHandle(ref, () => ({ focus: () => (masked.current ?? area.current)?.focus() }), []);

  // Switching between the text area and the password field keeps the keyboard in the box.
  const shownMode = useRef(passwordPrompt);
  const refocus = useRef(false);
  if (shownMode.current !== passwordPrompt) {
    const previous = shownMode.current ? masked.current : area.current;
    refocus.current = previous !== null && typeof document !== "undefined" && document.activeElement === previous;
    shownMode.current = passwordPrompt;
  }
  useLayoutEffect(() => {
    if (!passwordPrompt) setSecret("");
    if (!refocus.current) return;
    refocus.current = false;
    (passwordPrompt ? masked.current : area.current)?.focus();
  }, [passwordPrompt]);

  useLayoutEffect(() => {
    const el = passwordPrompt ? masked.current : area.current;
    if (caret && el) el.setSelectionRange(caret.start, caret.end);
  }, [caret]);

  useLayoutEffect(() => {
    const el = area.current;
    if (!el) return;
    fitHeight(el, text.length <= shownLength.current);
    shownLength.current = text.length;
  }, [text, passwordPrompt]);

  // Wrapping changes with the width: fit the height again when the box is resized.
  useEffect(() => {
    const el = area.current;
    if (!el || typeof ResizeObserver === "undefined") return;
    let width = el.clientWidth;
    const observer = new ResizeObserver(() => {
      if (el.clientWidth === width) return;
      width = el.clientWidth;
      fitHeight(el, true);
    });
    observer.observe(el);
    return () => observer.disconnect();
  }, [passwordPrompt]);

  const endBrowsing = () => {
    if (!browsing.current) return;
    browsing.current = false;
    attempt(() => core.intent({ op: "history.endBrowse", history }));
  };

  const show = (next: string, selection: Caret) => {
    setText(next);
    setCaret(selection);
  };

  const submit = (el: Field) => {
    const value = el.value;
    attempt(() => {
      endBrowsing();
      const outcome = readEntryOutcome(core.intent({ op: "entry.submit", history, sessions: [...sessions], text: value, keepInput }));
      if (outcome.keep && value !== "" && !passwordPrompt) {
        kept.current = value;
        show(value, { start: 0, end: value.length });
      } else {
        kept.current = null;
        if (passwordPrompt) setSecret("");
        else setText("");
      }
      if (outcome.action === "reconnect") onReconnect();
    });
  };

  const browse = (el: Field, direction: HistoryDirection) => {
    const keptSelected = isKeptSelection(kept.current, el.value, el.selectionStart ?? 0, el.selectionEnd ?? 0);
    attempt(() => {
      const answer = core.intent({ op: "history.browse", history, direction, boxText: el.value, keptSelected });
      browsing.current = true;
      const found = readBrowseText(answer);
      if (found === null) return;
      kept.current = null;
      show(found, { start: found.length, end: found.length });
    });
  };

  const onKeyDown = (e: TargetedKeyboardEvent<Field>) => {
    if (composingKey(e, composing.current)) return;
    const el = e.currentTarget;
    if (e.key === "Enter") {
      if (e.shiftKey || withCommandModifier(e)) return;
      e.preventDefault();
      submit(el);
    } else if (e.key === "ArrowUp" || e.key === "ArrowDown") {
      if (passwordPrompt || e.shiftKey || withCommandModifier(e)) return;
      const direction: HistoryDirection = e.key === "ArrowUp" ? "older" : "newer";
      if (verticalKeyTarget(el.value, el.selectionStart ?? 0, el.selectionEnd ?? 0, direction) === "caret") return;
      e.preventDefault();
      browse(el, direction);
    } else if (e.key === "ArrowLeft") {
      if (e.shiftKey || withCommandModifier(e)) return;
      if (!isKeptSelection(kept.current, el.value, el.selectionStart ?? 0, el.selectionEnd ?? 0)) return;
      e.preventDefault();
      const at = beforeLastCharacter(el.value);
      el.setSelectionRange(at, at);
    }
  };

  const onInput = (e: TargetedEvent<Field>) => {
    kept.current = null;
    if (passwordPrompt) setSecret(e.currentTarget.value);
    else setText(e.currentTarget.value);
    endBrowsing();
  };

  const composition = {
    onCompositionStart: () => {
      composing.current = true;
    },
    onCompositionEnd: () => {
      composing.current = false;
    },
  };

  const loadRecent = (): string[] | null => {
    let entries: string[] | null = null;
    attempt(() => {
      entries = readRecentEntries(core.intent({ op: "history.recent", history }));
    });
    return entries;
  };

  const chooseRecent = (entry: string) => {
    endBrowsing();
    kept.current = null;
    show(entry, { start: entry.length, end: entry.length });
    area.current?.focus();
  };

  const common = {
    "data-testid": testId,
    autocomplete: "off",
    autocapitalize: "off" as const,
    spellcheck: false,
    onKeyDown,
    onInput,
    ...composition,
  };

  return (
    <div class="command-box">
      {passwordPrompt ? (
        <input
          {...common}
          ref={masked}
          type="password"
          class="command-field masked"
          value={secret}
          placeholder={PASSWORD_PLACEHOLDER}
          aria-label={PASSWORD_PLACEHOLDER}
        />
      ) : (
        <textarea
          {...common}
          ref={area}
          class="command-field"
          rows={1}
          value={text}
          placeholder={placeholder}
          aria-label={label ?? placeholder}
        />
      )}
      {historyButton && <RecentCommands disabled={passwordPrompt} load={loadRecent} choose={chooseRecent} />}
    </div>
  );
}

interface RecentProps {
  disabled: boolean;
  /** The recent entries, oldest first; null when they could not be read. */
  load: () => string[] | null;
  choose: (entry: string) => void;
}

/** The "Recent commands" menu button and its menu, which opens above it. */
function RecentCommands({ disabled, load, choose }: RecentProps) {
  /** The entries while the menu is open. */
  const [entries, setEntries] = useState<string[] | null>(null);
  const [active, setActive] = useState(0);
  const wrap = useRef<HTMLDivElement>(null);
  const button = useRef<HTMLButtonElement>(null);
  const menu = useRef<HTMLUListElement>(null);
  const id = useId();
  const open = entries !== null;
  const count = entries ? Math.max(entries.length, 1) : 0;

  const openMenu = (at: "first" | "newest") => {
    const list = load();
    if (!list) return;
    setEntries(list);
    setActive(at === "first" ? 0 : Math.max(list.length - 1, 0));
  };

  const close = (focusButton: boolean) => {
    setEntries(null);
    if (focusButton) button.current?.focus();
  };

  const pick = (index: number) => {
    const entry = entries?.[index];
    if (entry === undefined) return;
    setEntries(null);
    choose(entry);
  };

  useLayoutEffect(() => {
    if (!open) return;
    const item = menu.current?.querySelectorAll<HTMLElement>("[role=menuitem]")[active];
    item?.focus();
    item?.scrollIntoView?.({ block: "nearest" });
  }, [entries, active]);

  // A press anywhere outside closes the menu.
  useEffect(() => {
    if (!open) return;
    const onPointerDown = (e: PointerEvent) => {
      if (!wrap.current?.contains(e.target as Node)) setEntries(null);
    };
    document.addEventListener("pointerdown", onPointerDown, true);
    return () => document.removeEventListener("pointerdown", onPointerDown, true);
  }, [open]);

  useEffect(() => {
    if (disabled) setEntries(null);
  }, [disabled]);

  const onButtonKeyDown = (e: TargetedKeyboardEvent<HTMLButtonElement>) => {
    if (e.key !== "ArrowUp" && e.key !== "ArrowDown") return;
    e.preventDefault();
    openMenu(e.key === "ArrowDown" ? "first" : "newest");
  };

  const onMenuKeyDown = (e: TargetedKeyboardEvent<HTMLUListElement>) => {
    const next = menuIndex(e.key, active, count);
    if (next !== null) {
      e.preventDefault();
      setActive(next);
    } else if (e.key === "Enter" || e.key === " ") {
      e.preventDefault();
      pick(active);
    } else if (e.key === "Escape") {
      e.preventDefault();
      e.stopPropagation();
      close(true);
    } else if (e.key === "Tab") {
      close(false);
    }
  };

  // Focus moving elsewhere (Tab, or a click on something focusable) closes the menu.
  const onFocusOut = (e: TargetedFocusEvent<HTMLDivElement>) => {
    const to = e.relatedTarget as Node | null;
    if (open && to && !wrap.current?.contains(to)) setEntries(null);
  };

  return (
    <div class="recent-commands" ref={wrap} onFocusOut={onFocusOut}>
      <button
        ref={button}
        type="button"
        id={`${id}-button`}
        class="recent-button"
        data-testid="recent-commands"
        aria-haspopup="menu"
        aria-expanded={open}
        aria-controls={open ? `${id}-menu` : undefined}
        title={RECENT_COMMANDS}
        disabled={disabled}
        onClick={() => (open ? close(false) : openMenu("newest"))}
        onKeyDown={onButtonKeyDown}
      >
        {RECENT_COMMANDS}
      </button>
      {entries && (
        <ul
          ref={menu}
          id={`${id}-menu`}
          class="recent-menu"
          role="menu"
          aria-labelledby={`${id}-button`}
          data-testid="recent-menu"
          onKeyDown={onMenuKeyDown}
        >
          {entries.length === 0 ? (
            <li role="menuitem" class="recent-empty" tabIndex={-1} aria-disabled="true">
              {NO_RECENT_COMMANDS}
            </li>
          ) : (
            entries.map((entry, i) => (
              <li
                key={i}
                role="menuitem"
                tabIndex={-1}
                title={entry}
                onClick={() => pick(i)}
                onPointerMove={() => i !== active && setActive(i)}
              >
                {menuLabel(entry)}
              </li>
            ))
          )}
        </ul>
      )}
    </div>
  );
}
