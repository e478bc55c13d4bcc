// Test helpers for the Profiles window on the real core: start the main window, open the
// window, find its fields and buttons, type, leave fields and choose options.

import { render } from "preact";
import { act } from "preact/test-utils";
import { expect } from "vitest";
import type { AutomationProfile, AutomationState } from "../../core/events";
import { mountRealApp, type RealApp } from "../testing/realApp";
import { createRealCore, type RealCore } from "../testing/realCore";

export interface Started {
  rc: RealCore;
  app: RealApp;
}

/** The real core with the main window mounted in `root`; with `warrior`, one window logged in as Brannoc the Warrior. */
export async function started(root: HTMLElement, options: { warrior?: boolean } = {}): Promise<Started> {
  const rc = await createRealCore();
  const app = mountRealApp(root, rc);
  if (options.warrior) {
    rc.intent({ op: "main.add" });
    rc.latestEngine().open().event("Char.Status", { name: "Brannoc", class: "Warrior", level: 3 });
  }
  return { rc, app };
}

export function unmount(root: HTMLElement) {
  act(() => render(null, root));
  root.remove();
}

export const state = (rc: RealCore) => rc.intent({ op: "automation.read" }) as AutomationState;
export const byId = (rc: RealCore, id: string) => state(rc).store.profiles.find((p) => p.id === id) as AutomationProfile;

export const win = () => document.querySelector<HTMLElement>("[data-tool-window=profiles]");
export const within = (selector: string, from: ParentNode = win()!) => from.querySelector<HTMLElement>(selector);
export const all = (selector: string, from: ParentNode = win()!) => [...from.querySelectorAll<HTMLElement>(selector)];
export const field = (label: string, from: ParentNode = win()!) => within(`[aria-label="${label}"]`, from) as HTMLInputElement;
export const fields = (label: string, from: ParentNode = win()!) => all(`[aria-label="${label}"]`, from) as HTMLInputElement[];
export const select = (label: string, from: ParentNode = win()!) => within(`select[aria-label="${label}"]`, from) as HTMLSelectElement;
export const optionTexts = (s: HTMLSelectElement) => [...s.options].map((o) => o.textContent);
/** A button by its text or its label. */
export const button = (name: string, from: ParentNode = win()!) =>
  all("button", from).find((b) => b.textContent === name || b.getAttribute("aria-label") === name) as HTMLButtonElement | undefined;

export function press(name: string, from: ParentNode = win()!) {
  const found = button(name, from);
  if (!found) throw new Error(`no button "${name}"`);
  act(() => found.click());
}

export function openProfiles(app: RealApp) {
  const opener = app.button("Profiles", app.$("top-bar")!);
  act(() => opener!.click());
  expect(win()).not.toBeNull();
}

export function tab(name: string) {
  const found = all("[role=tab]").find((t) => t.textContent === name)!;
  act(() => found.click());
}

export function type(input: HTMLInputElement | HTMLTextAreaElement, text: string) {
  act(() => {
    input.value = text;
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

/** The field loses the keyboard. */
export function leave(input: HTMLElement) {
  act(() => {
    input.dispatchEvent(new FocusEvent("blur"));
    input.dispatchEvent(new FocusEvent("focusout", { bubbles: true }));
  });
}

export function choose(s: HTMLSelectElement, value: string) {
  act(() => {
    s.value = value;
    s.dispatchEvent(new Event("change", { bubbles: true }));
  });
}

export function keyDown(target: EventTarget, init: KeyboardEventInit): KeyboardEvent {
  const event = new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init });
  act(() => {
    target.dispatchEvent(event);
  });
  return event;
}
