import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Target } from "../../core/events";
import { TopBar, type TopBarProps } from "./TopBar";

let root: HTMLElement;

beforeEach(() => {
  root = document.createElement("div");
  document.body.appendChild(root);
});

afterEach(() => {
  render(null, root);
  root.remove();
});

function mount(props: Partial<TopBarProps> = {}) {
  const calls: string[] = [];
  const current: TopBarProps = {
    gameName: "Kestrel Moor",
    productName: "Kestrel Moor New Client",
    version: "0.2.62",
    desktop: true,
    windowCount: 2,
    target: "direct",
    onTarget: (t: Target) => calls.push(`target ${t}`),
    onConnect: () => calls.push("connect"),
    onUnavailable: (name) => calls.push(`unavailable ${name}`),
    ...props,
  };
  act(() => render(<TopBar {...current} />, root));
  const $ = <E extends HTMLElement = HTMLElement>(testId: string) => root.querySelector<E>(`[data-testid=${testId}]`);
  const button = (text: string) => [...root.querySelectorAll<HTMLButtonElement>("button")].find((b) => b.textContent === text) ?? null;
  const press = (key: string) => {
    const ev = new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true });
    act(() => {
      document.activeElement!.dispatchEvent(ev);
    });
    return ev;
  };
  return { calls, $, button, press };
}

describe("top bar", () => {
  it("shows the title with the full name as tooltip, and the controls from left to right", () => {
    const { $ } = mount();
    const title = $("title")!;
    expect(title.title).toBe("Kestrel Moor New Client 0.2.62");
    expect(title.querySelector(".title-full")!.textContent).toBe("Kestrel Moor v0.2.62");
    expect(title.querySelector(".title-short")!.textContent).toBe("KM");
    const controls = [...$("top-bar")!.querySelectorAll("button, select, .window-count, label")].map((el) =>
      el.tagName === "SELECT" ? "(game)" : el.textContent,
    );
    expect(controls).toEqual(["Connect character", "(game)", "2/4", "Map", "Library", "Account", "Profiles", "Settings", "Tools"]);
  });

  it.each([
    [true, ["direct:Live Game", "development:Dev/Test", "telnet:Local Telnet compatibility"]],
    [false, ["direct:Live Game", "development:Dev/Test"]],
  ])("desktop %s: offers the games of its mode for new connections", (desktop, options) => {
    const { calls, $ } = mount({ desktop, target: "development" });
    const select = $<HTMLSelectElement>("game-select")!;
    expect([...select.options].map((o) => `${o.value}:${o.textContent}`)).toEqual(options);
    expect(select.title).toBe("For new connections; connected characters keep their current game");
    expect(select.value).toBe("development");
    act(() => {
      select.value = "direct";
      select.dispatchEvent(new Event("change", { bubbles: true }));
    });
    expect(calls).toEqual(["target direct"]);
    // The choice shows once the target prop follows.
    expect(select.value).toBe("development");
  });

  it.each([
    [0, "0/4", "0 of 4 character windows", false, true],
    [3, "3/4", "3 of 4 character windows", false, false],
    [4, "4/4", "4 of 4 character windows", true, false],
  ])("with %i windows: count %s (%s), connect disabled %s, account disabled %s", (count, text, tip, noConnect, noAccount) => {
    const { $, button } = mount({ windowCount: count });
    expect($("window-count")!.textContent).toBe(text);
    expect($("window-count")!.title).toBe(tip);
    expect(button("Connect character")!.disabled).toBe(noConnect);
    expect(button("Account")!.disabled).toBe(noAccount);
  });

  it("opens the chooser and the tools, telling which tools have no opener yet", () => {
    const map = vi.fn();
    const { calls, button } = mount({ tools: { Map: map } });
    for (const label of ["Connect character", "Map", "Library", "Account", "Profiles", "Settings"]) {
      act(() => button(label)!.click());
    }
    expect(map).toHaveBeenCalledTimes(1);
    expect(calls).toEqual(["connect", "unavailable Library", "unavailable Account", "unavailable Profiles", "unavailable Settings"]);
  });
});

describe("tools menu", () => {
  it("opens with Down on its button, moves with Up and Down, and Escape returns to the button", () => {
    const { $, button, press } = mount();
    const tools = button("Tools")!;
    act(() => tools.focus());
    expect(press("ArrowDown").defaultPrevented).toBe(true);
    expect(tools.getAttribute("aria-expanded")).toBe("true");
    expect($("tools-menu")!.getAttribute("role")).toBe("menu");
    // Only what acts on something: no control that does nothing yet.
    expect([...$("tools-menu")!.querySelectorAll("[role^=menuitem]")].map((i) => i.textContent)).toEqual(["Guide"]);
    expect(document.activeElement?.textContent).toBe("Guide");
    press("ArrowDown");
    expect(document.activeElement?.textContent).toBe("Guide");
    press("ArrowUp");
    expect(document.activeElement?.textContent).toBe("Guide");

    press("Escape");
    expect($("tools-menu")).toBeNull();
    expect(document.activeElement).toBe(tools);
  });

  it.each([
    [2, "2 of 4 character windows"],
    [4, "4 of 4 character windows · three is the comfortable limit"],
  ])("notes the window count (%i)", (count, note) => {
    const { $, button } = mount({ windowCount: count });
    act(() => button("Tools")!.click());
    expect($("tools-note")!.textContent).toBe(note);
  });

  it("choosing Guide closes the menu", () => {
    const calls: string[] = [];
    const { $, button } = mount({ onUnavailable: (name) => calls.push(`unavailable ${name}`) });
    act(() => button("Tools")!.click());
    act(() => button("Guide")!.click());
    expect(calls).toEqual(["unavailable Guide"]);
    expect($("tools-menu")).toBeNull();
    expect(document.activeElement).toBe(button("Tools"));
  });

  it.each([
    ["the window is resized", () => window.dispatchEvent(new Event("resize"))],
    ["a press lands outside", () => document.body.dispatchEvent(new PointerEvent("pointerdown", { bubbles: true }))],
    ["its button is clicked again", () => root.querySelector<HTMLButtonElement>("[data-testid=tools-button]")!.click()],
  ])("closes when %s", (_name, action) => {
    const { $, button } = mount();
    act(() => button("Tools")!.click());
    expect($("tools-menu")).not.toBeNull();
    act(action);
    expect($("tools-menu")).toBeNull();
  });
});
