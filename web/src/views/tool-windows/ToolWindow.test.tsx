import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { Intent } from "../../core/intents";
import { FakeCore } from "../testing";
import { ToolWindow, type ToolWindowProps } from "./ToolWindow";
import { fit, moved, resized, type Size, type ToolGeometry } from "./toolWindowGeometry";

const MIN: Size = { width: 280, height: 160 };
const VIEW: Size = { width: 1000, height: 700 };

describe("tool window geometry rules", () => {
  it.each<[string, ToolGeometry, Size, Size, ToolGeometry]>([
    ["inside stays", { x: 100, y: 60, width: 500 }, VIEW, MIN, { x: 100, y: 60, width: 500 }],
    ["no x is centred", { x: Number.NaN, y: 48, width: 800 }, VIEW, MIN, { x: 100, y: 48, width: 800 }],
    ["too wide is cut to the viewport less 16", { x: 0, y: 48, width: 2000 }, VIEW, MIN, { x: 8, y: 48, width: 984 }],
    ["left of the margin", { x: -50, y: -5, width: 400 }, VIEW, MIN, { x: 8, y: 8, width: 400 }],
    ["past the right and bottom", { x: 900, y: 650, width: 400, height: 300 }, VIEW, MIN, { x: 592, y: 392, width: 400, height: 300 }],
    ["below the minimum", { x: 10, y: 10, width: 100, height: 50 }, VIEW, MIN, { x: 10, y: 10, width: 280, height: 160 }],
    [
      "a larger minimum",
      { x: 10, y: 10, width: 300, height: 100 },
      VIEW,
      { width: 400, height: 300 },
      { x: 10, y: 10, width: 400, height: 300 },
    ],
    [
      "a tiny viewport puts it at the margin",
      { x: 50, y: 50, width: 500, height: 500 },
      { width: 200, height: 100 },
      MIN,
      { x: 8, y: 8, width: 280, height: 160 },
    ],
  ])("%s", (_name, g, view, min, expected) => {
    expect(fit(g, view, min)).toEqual(expected);
  });

  it("keeps a window without a height inside by its shown height", () => {
    expect(fit({ x: 10, y: 600, width: 300 }, VIEW, MIN, 400)).toEqual({ x: 10, y: 292, width: 300 });
  });

  it("moves and resizes from where the gesture started", () => {
    const start = { x: 100, y: 100, width: 400, height: 300 };
    expect(moved(start, 30, -20, VIEW, MIN)).toEqual({ x: 130, y: 80, width: 400, height: 300 });
    expect(moved(start, 5000, 5000, VIEW, MIN)).toEqual({ x: 592, y: 392, width: 400, height: 300 });
    expect(resized(start, 300, -500, -500, VIEW, MIN)).toEqual({ x: 100, y: 100, width: 280, height: 160 });
    expect(resized(start, 300, 5000, 5000, VIEW, MIN)).toEqual({ x: 100, y: 100, width: 892, height: 592 });
  });
});

let root: HTMLElement;
let opener: HTMLButtonElement;

function setViewport(width: number, height: number) {
  Object.defineProperty(window, "innerWidth", { configurable: true, value: width });
  Object.defineProperty(window, "innerHeight", { configurable: true, value: height });
}

beforeEach(() => {
  setViewport(VIEW.width, VIEW.height);
  opener = document.createElement("button");
  opener.textContent = "Open";
  document.body.appendChild(opener);
  opener.focus();
  root = document.createElement("div");
  document.body.appendChild(root);
});

afterEach(() => {
  act(() => render(null, root));
  root.remove();
  opener.remove();
});

function pointer(target: EventTarget, type: string, x: number, y: number) {
  act(() => {
    target.dispatchEvent(new PointerEvent(type, { bubbles: true, cancelable: true, button: 0, clientX: x, clientY: y, pointerId: 1 }));
  });
}

function drag(from: Element, dx: number, dy: number) {
  pointer(from, "pointerdown", 200, 200);
  pointer(document, "pointermove", 200 + dx / 2, 200 + dy / 2);
  pointer(document, "pointerup", 200 + dx, 200 + dy);
}

function mount(stored: unknown, props: Partial<ToolWindowProps> = {}) {
  const core = new FakeCore();
  const closed: string[] = [];
  core.answers["settings.read"] = () => stored;
  const view = (extra: Partial<ToolWindowProps> = {}) => (
    <ToolWindow id="settings" title="Settings" core={core} onClose={() => closed.push("closed")} {...props} {...extra}>
      <label>
        Name <input data-testid="field" />
      </label>
    </ToolWindow>
  );
  act(() => render(view(), root));
  const win = () => root.querySelector<HTMLElement>("[role=dialog]")!;
  const box = () => {
    const s = win().style;
    return { x: parseFloat(s.left), y: parseFloat(s.top), width: parseFloat(s.width), height: s.height ? parseFloat(s.height) : undefined };
  };
  const writes = () => core.intents.filter((i): i is Extract<Intent, { op: "settings.write" }> => i.op === "settings.write");
  return { core, closed, win, box, writes };
}

describe("tool window", () => {
  it("asks the core for its geometry with the viewport and sits where it says", () => {
    const { core, box, win } = mount({ x: 120, y: 48, width: 600 });
    expect(core.intents[0]).toEqual({
      op: "settings.read",
      document: "toolWindowGeometry",
      detail: "settings",
      viewport: { width: 1000, height: 700 },
    });
    expect(box()).toEqual({ x: 120, y: 48, width: 600, height: undefined });
    expect(win().getAttribute("aria-modal")).toBeNull();
    const title = document.getElementById(win().getAttribute("aria-labelledby")!);
    expect(title?.textContent).toBe("Settings");
  });

  it("fits the stored geometry again to a larger minimum the window asks for", () => {
    const { box } = mount({ x: 900, y: 48, width: 300, height: 200 }, { minWidth: 500, minHeight: 400 });
    expect(box()).toEqual({ x: 492, y: 48, width: 500, height: 400 });
  });

  it("moves with the title bar, stays 8 pixels inside and stores the geometry when the drag ends", () => {
    const { box, writes, win } = mount({ x: 100, y: 48, width: 600 });
    const bar = win().querySelector(".tool-window-bar")!;
    drag(bar, 50, 30);
    expect(box()).toEqual({ x: 150, y: 78, width: 600, height: undefined });
    expect(writes()).toEqual([
      { op: "settings.write", document: "toolWindowGeometry", detail: "settings", value: { x: 150, y: 78, width: 600 } },
    ]);
    drag(bar, -1000, -1000);
    expect(box()).toEqual({ x: 8, y: 8, width: 600, height: undefined });
    expect(writes().at(-1)?.value).toEqual({ x: 8, y: 8, width: 600 });
  });

  it("does not move when the press is on a title-bar control", () => {
    const { box, writes, win } = mount({ x: 100, y: 48, width: 600 });
    const close = win().querySelector(".tool-window-bar button")!;
    pointer(close, "pointerdown", 200, 200);
    pointer(document, "pointermove", 300, 300);
    pointer(document, "pointerup", 300, 300);
    expect(box().x).toBe(100);
    expect(writes()).toEqual([]);
  });

  it("resizes with the grip down to the minimum and stores the size", () => {
    const { box, writes, win } = mount({ x: 100, y: 48, width: 600, height: 400 });
    drag(win().querySelector("[data-testid=tool-window-grip]")!, -1000, -1000);
    expect(box()).toEqual({ x: 100, y: 48, width: 280, height: 160 });
    expect(writes().at(-1)?.value).toEqual({ x: 100, y: 48, width: 280, height: 160 });
    drag(win().querySelector("[data-testid=tool-window-grip]")!, 5000, 5000);
    expect(box()).toEqual({ x: 100, y: 48, width: 892, height: 644 });
  });

  it("stays inside when the main window gets smaller", () => {
    const { box, writes } = mount({ x: 300, y: 200, width: 600, height: 400 });
    setViewport(700, 500);
    act(() => {
      window.dispatchEvent(new Event("resize"));
    });
    expect(box()).toEqual({ x: 92, y: 92, width: 600, height: 400 });
    expect(writes()).toEqual([]);
  });

  it("comes to the front when pressed anywhere in it", () => {
    const other = document.createElement("div");
    document.body.appendChild(other);
    const core = new FakeCore();
    core.answers["settings.read"] = () => ({ x: 100, y: 48, width: 400 });
    act(() =>
      render(
        <ToolWindow id="library" title="Library" core={core} onClose={() => {}}>
          <p data-testid="library-text">Text</p>
        </ToolWindow>,
        other,
      ),
    );
    const { win } = mount({ x: 100, y: 48, width: 600 });
    const library = other.querySelector<HTMLElement>("[role=dialog]")!;
    const z = (el: HTMLElement) => Number(el.style.zIndex);
    expect(z(win())).toBeGreaterThan(z(library));
    pointer(other.querySelector("[data-testid=library-text]")!, "pointerdown", 150, 100);
    expect(z(library)).toBeGreaterThan(z(win()));
    pointer(win().querySelector("[data-testid=field]")!, "pointerdown", 150, 100);
    expect(z(win())).toBeGreaterThan(z(library));
    act(() => render(null, other));
    other.remove();
  });

  it("takes the keyboard when it opens, closes on Escape and gives the keyboard back", () => {
    const { closed, win } = mount({ x: 100, y: 48, width: 600 });
    expect(document.activeElement).toBe(win().querySelector("[data-testid=field]"));
    const ev = new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true });
    act(() => {
      document.activeElement!.dispatchEvent(ev);
    });
    expect(closed).toEqual(["closed"]);
    expect(ev.defaultPrevented).toBe(true);
    act(() => render(null, root));
    expect(document.activeElement).toBe(opener);
  });

  it("closes with its Close button", () => {
    const { closed, win } = mount({ x: 100, y: 48, width: 600 });
    act(() => win().querySelector<HTMLButtonElement>(".tool-window-close")!.click());
    expect(closed).toEqual(["closed"]);
  });

  it("uses the default place when the core cannot answer", () => {
    const core = new FakeCore();
    core.failOp = { op: "settings.read", message: "Unknown tool window" };
    act(() =>
      render(
        <ToolWindow id="settings" title="Settings" core={core} onClose={() => {}}>
          <p>Text</p>
        </ToolWindow>,
        root,
      ),
    );
    const s = root.querySelector<HTMLElement>("[role=dialog]")!.style;
    expect([s.left, s.top, s.width]).toEqual(["100px", "48px", "800px"]);
  });
});
