import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { SessionState } from "../../core/events";
import { DisconnectCard, moveHighlight, type DisconnectAction, type DisconnectCardProps } from "./DisconnectCard";

let root: HTMLElement;

beforeEach(() => {
  root = document.createElement("div");
  document.body.appendChild(root);
});

afterEach(() => {
  render(null, root);
  root.remove();
});

function mount(props: Partial<DisconnectCardProps> = {}) {
  const actions: DisconnectAction[] = [];
  let current: DisconnectCardProps = {
    state: "closed",
    name: "Brannoc",
    reason: "",
    productName: "Kestrel Moor New Client",
    onAction: (a) => actions.push(a),
    ...props,
  };
  const draw = () => act(() => render(<DisconnectCard {...current} />, root));
  draw();
  const card = () => root.querySelector<HTMLElement>("[data-testid=disconnect-card]");
  const highlighted = () => card()?.querySelector<HTMLElement>("[data-highlighted] .action-label")?.textContent;
  const press = (key: string, init: KeyboardEventInit = {}) => {
    const ev = new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true, ...init });
    act(() => {
      (document.activeElement ?? card()!).dispatchEvent(ev);
    });
    return ev;
  };
  const setState = (state: SessionState) => {
    current = { ...current, state };
    draw();
  };
  return { actions, card, highlighted, press, setState };
}

describe("disconnect card", () => {
  it("names the character, the reason and the five actions, with the first one focused", () => {
    const { card } = mount({ reason: "The engine closed the connection" });
    const el = card()!;
    expect(el.querySelector("[data-testid=disconnect-title]")!.textContent).toBe("Connection lost · Brannoc");
    expect(el.querySelector("[data-testid=disconnect-reason]")!.textContent).toBe("The engine closed the connection");
    expect(
      [...el.querySelectorAll("button")].map((b) => [
        b.querySelector(".action-key")!.textContent,
        b.querySelector(".action-label")!.textContent,
      ]),
    ).toEqual([
      ["R", "Reconnect"],
      ["A", "Another character"],
      ["O", "Offline"],
      ["C", "Close character"],
      ["Q", "Quit Kestrel Moor New Client"],
    ]);
    expect(el.querySelector(".disconnect-hint")!.textContent).toBe("Enter reconnects · ↑/↓ chooses an action");
    expect(document.activeElement).toBe(el.querySelector("[data-testid=disconnect-reconnect]"));
  });

  it("says the character is offline when the session gave no reason, and shows only while closed", () => {
    const { card, setState } = mount();
    expect(card()!.querySelector("[data-testid=disconnect-reason]")!.textContent).toBe("This character is offline.");
    for (const state of ["idle", "connecting", "connected"] as const) {
      setState(state);
      expect(card()).toBeNull();
    }
  });

  it.each([
    [0, "ArrowDown", 1],
    [4, "ArrowDown", 0],
    [0, "ArrowUp", 4],
    [3, "ArrowUp", 2],
  ] as const)("from action %i, %s highlights action %i", (from, key, to) => {
    expect(moveHighlight(from, key)).toBe(to);
  });

  it("moves the highlight and the keyboard with Up and Down, and Enter runs the highlighted action", () => {
    const { actions, highlighted, press } = mount();
    expect(highlighted()).toBe("Reconnect");
    press("ArrowUp");
    expect(highlighted()).toBe("Quit Kestrel Moor New Client");
    expect(document.activeElement?.textContent).toContain("Quit Kestrel Moor New Client");
    press("ArrowDown");
    press("ArrowDown");
    expect(highlighted()).toBe("Another character");
    const enter = press("Enter");
    expect(enter.defaultPrevented).toBe(true);
    expect(actions).toEqual(["another"]);
  });

  it("runs Reconnect on Enter straight away", () => {
    const { actions, press } = mount();
    press("Enter");
    expect(actions).toEqual(["reconnect"]);
  });

  it.each([
    ["r", "reconnect"],
    ["R", "reconnect"],
    ["a", "another"],
    ["C", "close"],
    ["q", "quit"],
  ] as const)("the key %s runs %s", (key, action) => {
    const { actions, press } = mount();
    expect(press(key).defaultPrevented).toBe(true);
    expect(actions).toEqual([action]);
  });

  it.each([
    ["r", { ctrlKey: true }],
    ["q", { altKey: true }],
    ["c", { metaKey: true }],
  ])("leaves %s with %j alone", (key, init) => {
    const { actions, press } = mount();
    expect(press(key, init).defaultPrevented).toBe(false);
    expect(actions).toEqual([]);
  });

  it("keeps other typed characters from moving on, but not Space or Tab", () => {
    const { actions, press } = mount();
    expect(press("x").defaultPrevented).toBe(true);
    expect(press(" ").defaultPrevented).toBe(false);
    expect(press("Tab").defaultPrevented).toBe(false);
    expect(actions).toEqual([]);
  });

  it("puts itself away on Offline (key or click) and resets once the session leaves closed", () => {
    const { actions, card, highlighted, press, setState } = mount();
    press("ArrowDown");
    press("ArrowDown");
    press("o");
    expect(card()).toBeNull();
    expect(actions).toEqual(["offline"]);

    setState("connecting");
    setState("closed");
    expect(highlighted()).toBe("Reconnect");
    act(() => card()!.querySelector<HTMLButtonElement>("[data-testid=disconnect-offline]")!.click());
    expect(card()).toBeNull();
    expect(actions).toEqual(["offline", "offline"]);
  });

  it("runs a clicked action", () => {
    const onAction = vi.fn();
    const { card } = mount({ onAction });
    act(() => card()!.querySelector<HTMLButtonElement>("[data-testid=disconnect-close]")!.click());
    expect(onAction).toHaveBeenCalledWith("close");
  });

  it("leaves the keyboard where it is when its window does not have the focus", () => {
    const outside = document.createElement("button");
    document.body.appendChild(outside);
    outside.focus();
    mount({ takeFocus: false });
    expect(document.activeElement).toBe(outside);
    outside.remove();
  });
});
