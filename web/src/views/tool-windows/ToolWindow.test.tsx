import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { Intent } from "../../core/intents";
import type { IntentSink } from "../../core/intents";
import { createRealCore } from "../testing/realCore";
import { ToolWindow, type ToolWindowProps } from "./ToolWindow";

const VIEW = { width: 1000, height: 700 };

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

/** The real core with a stored geometry; every intent the window sends is recorded. */
async function recordingCore(stored?: unknown) {
  const rc = await createRealCore({ stored: stored === undefined ? {} : { "tool-window.geometry.settings": JSON.stringify(stored) } });
  const intents: Intent[] = [];
  const core: IntentSink = {
    intent(doc) {
      intents.push(doc);
      return rc.core.intent(doc);
    },
  };
  return { rc, core, intents };
}

async function mount(stored: unknown, props: Partial<ToolWindowProps> = {}) {
  const { rc, core, intents } = await recordingCore(stored);
  const closed: string[] = [];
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
  const writes = () => intents.filter((i): i is Extract<Intent, { op: "settings.write" }> => i.op === "settings.write");
  const storedNow = () => JSON.parse(rc.storage.get("tool-window.geometry.settings") ?? "null") as unknown;
  return { rc, intents, closed, win, box, writes, storedNow };
}

/** Gives the window a height on screen (the test page lays nothing out). */
function shownHeight(el: HTMLElement, height: number) {
  el.getBoundingClientRect = () => ({ x: 0, y: 0, left: 0, top: 0, right: 0, bottom: height, width: 0, height, toJSON: () => ({}) });
}

describe("tool window", () => {
  it("asks the core for its stored geometry with the viewport and sits where it says", async () => {
    const { intents, box, win } = await mount({ x: 120, y: 48, width: 600 });
    expect(intents[0]).toEqual({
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

  it.each<[string, unknown, Partial<ToolWindowProps>, object]>([
    ["nothing stored: the default place", undefined, {}, { x: 100, y: 48, width: 800, height: undefined }],
    ["past the right and bottom", { x: 900, y: 650, width: 400, height: 300 }, {}, { x: 592, y: 392, width: 400, height: 300 }],
    ["too wide for the viewport", { x: 0, y: 48, width: 2000 }, {}, { x: 8, y: 48, width: 984, height: undefined }],
    [
      "below a larger minimum the window asks for",
      { x: 900, y: 48, width: 300, height: 200 },
      { minWidth: 500, minHeight: 400 },
      { x: 492, y: 48, width: 500, height: 400 },
    ],
  ])("opens where the core fits it: %s", async (_name, stored, props, expected) => {
    const { box, intents } = await mount(stored, props);
    expect(box()).toEqual(expected);
    if (props.minWidth) expect(intents[0]).toMatchObject({ min: { width: 500, height: 400 } });
  });

  it("moves with the title bar, stays 8 pixels inside and stores the geometry when the drag ends", async () => {
    const { box, writes, win, storedNow, intents } = await mount({ x: 100, y: 48, width: 600 });
    const bar = win().querySelector(".tool-window-bar")!;
    drag(bar, 50, 30);
    expect(box()).toEqual({ x: 150, y: 78, width: 600, height: undefined });
    expect(writes()).toEqual([
      { op: "settings.write", document: "toolWindowGeometry", detail: "settings", value: { x: 150, y: 78, width: 600 } },
    ]);
    expect(storedNow()).toEqual({ x: 150, y: 78, width: 600 });
    drag(bar, -1000, -1000);
    expect(box()).toEqual({ x: 8, y: 8, width: 600, height: undefined });
    expect(storedNow()).toEqual({ x: 8, y: 8, width: 600 });
    // The rules are the core's alone.
    expect(new Set(intents.map((i) => i.op))).toEqual(new Set(["settings.read", "toolWindow.move", "settings.write"]));
  });

  it("keeps a window without a height above the bottom by its height on screen while dragged", async () => {
    const { box, win } = await mount({ x: 100, y: 48, width: 600 });
    shownHeight(win(), 400);
    drag(win().querySelector(".tool-window-bar")!, 0, 1000);
    expect(box()).toEqual({ x: 100, y: 292, width: 600, height: undefined });
  });

  it("does not move when the press is on a title-bar control", async () => {
    const { box, writes, win } = await mount({ x: 100, y: 48, width: 600 });
    const close = win().querySelector(".tool-window-bar button")!;
    pointer(close, "pointerdown", 200, 200);
    pointer(document, "pointermove", 300, 300);
    pointer(document, "pointerup", 300, 300);
    expect(box().x).toBe(100);
    expect(writes()).toEqual([]);
  });

  it("resizes with the grip down to the minimum and up to the margins, and stores the size", async () => {
    const { box, storedNow, win, intents } = await mount({ x: 100, y: 48, width: 600, height: 400 });
    drag(win().querySelector("[data-testid=tool-window-grip]")!, -1000, -1000);
    expect(intents.filter((i) => i.op === "toolWindow.resize")).not.toEqual([]);
    expect(box()).toEqual({ x: 100, y: 48, width: 280, height: 160 });
    expect(storedNow()).toEqual({ x: 100, y: 48, width: 280, height: 160 });
    drag(win().querySelector("[data-testid=tool-window-grip]")!, 5000, 5000);
    expect(box()).toEqual({ x: 100, y: 48, width: 892, height: 644 });
  });

  it("stays inside when the main window gets smaller, moving up before it shrinks", async () => {
    const { box, writes, intents } = await mount({ x: 300, y: 200, width: 600, height: 400 });
    setViewport(700, 500);
    act(() => {
      window.dispatchEvent(new Event("resize"));
    });
    expect(box()).toEqual({ x: 92, y: 92, width: 600, height: 400 });
    setViewport(700, 300);
    act(() => {
      window.dispatchEvent(new Event("resize"));
    });
    expect(box()).toEqual({ x: 92, y: 8, width: 600, height: 284 });
    expect(intents.filter((i) => i.op === "toolWindow.fit")).toHaveLength(2);
    expect(writes()).toEqual([]);
  });

  it("comes to the front when pressed anywhere in it", async () => {
    const other = document.createElement("div");
    document.body.appendChild(other);
    const { core } = await recordingCore();
    act(() =>
      render(
        <ToolWindow id="library" title="Library" core={core} onClose={() => {}}>
          <p data-testid="library-text">Text</p>
        </ToolWindow>,
        other,
      ),
    );
    const { win } = await mount({ x: 100, y: 48, width: 600 });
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

  it("takes the keyboard when it opens, closes on Escape and gives the keyboard back", async () => {
    const { closed, win } = await mount({ x: 100, y: 48, width: 600 });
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

  it("closes with its Close button", async () => {
    const { closed, win } = await mount({ x: 100, y: 48, width: 600 });
    act(() => win().querySelector<HTMLButtonElement>(".tool-window-close")!.click());
    expect(closed).toEqual(["closed"]);
  });

  it("takes the core's default place when the core cannot read a geometry for its id", async () => {
    const { core } = await recordingCore();
    act(() =>
      render(
        <ToolWindow id={"no-such-window" as "settings"} title="Settings" core={core} onClose={() => {}}>
          <p>Text</p>
        </ToolWindow>,
        root,
      ),
    );
    const s = root.querySelector<HTMLElement>("[role=dialog]")!.style;
    expect([s.left, s.top, s.width]).toEqual(["100px", "48px", "800px"]);
  });
});
