import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { clampSplit, gridTemplate, WindowGrid, type WindowGridProps } from "./WindowGrid";

let root: HTMLElement;

beforeEach(() => {
  root = document.createElement("div");
  document.body.appendChild(root);
});

afterEach(() => {
  render(null, root);
  root.remove();
});

function mount(ids: string[], props: Partial<WindowGridProps> = {}) {
  const splits: Array<[number, number]> = [];
  let current: WindowGridProps = {
    column: 50,
    row: 50,
    desktop: true,
    onSplit: (c, r) => splits.push([c, r]),
    onAdd: () => splits.push([-1, -1]),
    ...props,
  };
  let windows = ids;
  const draw = () =>
    act(() =>
      render(
        <WindowGrid {...current}>
          {windows.map((id) => (
            <section key={id} data-testid={`window-${id}`}>
              {id}
            </section>
          ))}
        </WindowGrid>,
        root,
      ),
    );
  draw();
  const $ = <E extends HTMLElement = HTMLElement>(testId: string) => root.querySelector<E>(`[data-testid=${testId}]`);
  const update = (next: Partial<WindowGridProps>, nextIds = windows) => {
    current = { ...current, ...next };
    windows = nextIds;
    draw();
  };
  const placed = () =>
    Object.fromEntries([...root.querySelectorAll<HTMLElement>(".grid-cell")].map((c) => [c.dataset.window, Number(c.dataset.place)]));
  const key = (testId: string, k: string) => {
    const ev = new KeyboardEvent("keydown", { key: k, bubbles: true, cancelable: true });
    act(() => {
      $(testId)!.dispatchEvent(ev);
    });
    return ev;
  };
  return { splits, $, update, placed, key };
}

describe("window grid layout", () => {
  it.each([
    [1, "minmax(0, 1fr)", "minmax(0, 1fr)", false, false],
    [2, "minmax(0, 35fr) minmax(0, 65fr)", "minmax(0, 1fr)", true, false],
    [3, "minmax(0, 35fr) minmax(0, 65fr)", "minmax(0, 60fr) minmax(0, 40fr)", true, true],
    [4, "minmax(0, 35fr) minmax(0, 65fr)", "minmax(0, 60fr) minmax(0, 40fr)", true, true],
  ])("%i window(s): columns %s, rows %s, splitters %s/%s", (count, columns, rows, columnSplitter, rowSplitter) => {
    const ids = ["s1", "s2", "s3", "s4"].slice(0, count);
    const { $, placed } = mount(ids, { column: 35, row: 60 });
    const grid = $("window-grid")!;
    expect(grid.classList.contains(`count-${count}`)).toBe(true);
    expect(grid.style.gridTemplateColumns).toBe(columns);
    expect(grid.style.gridTemplateRows).toBe(rows);
    expect($("splitter-column") !== null).toBe(columnSplitter);
    expect($("splitter-row") !== null).toBe(rowSplitter);
    expect(placed()).toEqual(Object.fromEntries(ids.map((id, i) => [id, i + 1])));
  });

  it.each([
    [19.4, 20],
    [50.5, 51],
    [80.2, 80],
    [Number.NaN, 50],
  ])("keeps a split of %d at %i", (value, kept) => {
    expect(clampSplit(value)).toBe(kept);
    expect(gridTemplate(2, value, 50).columns).toBe(`minmax(0, ${kept}fr) minmax(0, ${100 - kept}fr)`);
  });

  it("places the master first without moving any window in the page", () => {
    const { $, update, placed } = mount(["s1", "s2", "s3"], { order: ["s1", "s2", "s3"] });
    const first = $("window-s1")!;
    update({ order: ["s3", "s1", "s2"] });
    expect(placed()).toEqual({ s3: 1, s1: 2, s2: 3 });
    expect([...root.querySelectorAll<HTMLElement>(".grid-cell")].map((c) => c.dataset.window)).toEqual(["s1", "s2", "s3"]);
    expect($("window-s1")).toBe(first);
  });

  it("shows at most four windows", () => {
    const { placed } = mount(["s1", "s2", "s3", "s4", "s5"]);
    expect(Object.keys(placed())).toEqual(["s1", "s2", "s3", "s4"]);
  });

  it("may collapse into one column only in browser mode", () => {
    expect(mount(["s1"], { desktop: true }).$("window-grid")!.classList.contains("collapsible")).toBe(false);
    render(null, root);
    expect(mount(["s1"], { desktop: false }).$("window-grid")!.classList.contains("collapsible")).toBe(true);
  });
});

describe("empty stage", () => {
  it("invites adding characters", () => {
    const { splits, $ } = mount([]);
    const stage = $("stage-empty")!;
    expect([...stage.children].map((el) => el.textContent)).toEqual([
      "No characters connected",
      "Add up to four. The first one is the master window; the rest are followers.",
      "Add or connect character",
    ]);
    act(() => $("add-character")!.click());
    expect(splits).toEqual([[-1, -1]]);
  });

  it("says so when every window is popped out", () => {
    const { $ } = mount([], { everyWindowPoppedOut: true });
    expect($("stage-empty")!.textContent).toBe("Every character is in its own window.");
  });
});

describe("splitters", () => {
  it("are separators with their value, moved by the keyboard in whole percent between 20 and 80", () => {
    const { splits, $, update, key } = mount(["s1", "s2", "s3", "s4"], { column: 79, row: 21 });
    const column = $("splitter-column")!;
    expect([column.getAttribute("role"), column.getAttribute("aria-orientation"), column.tabIndex]).toEqual(["separator", "vertical", 0]);
    expect([column.getAttribute("aria-valuenow"), column.getAttribute("aria-valuemin"), column.getAttribute("aria-valuemax")]).toEqual([
      "79",
      "20",
      "80",
    ]);
    expect($("splitter-row")!.getAttribute("aria-orientation")).toBe("horizontal");

    expect(key("splitter-column", "ArrowRight").defaultPrevented).toBe(true);
    expect(key("splitter-column", "ArrowRight").defaultPrevented).toBe(true);
    key("splitter-row", "ArrowUp");
    key("splitter-row", "ArrowUp");
    key("splitter-row", "PageDown");
    key("splitter-column", "Home");
    expect(key("splitter-column", "Tab").defaultPrevented).toBe(false);
    expect(splits).toEqual([
      [80, 21],
      [80, 20],
      [80, 30],
      [20, 30],
    ]);
    expect(column.getAttribute("aria-valuenow")).toBe("20");

    update({ column: 40, row: 45 });
    expect(column.getAttribute("aria-valuenow")).toBe("40");
    expect($("splitter-row")!.getAttribute("aria-valuenow")).toBe("45");
  });

  it("follow a mouse drag and report the split once it ends", () => {
    const { splits, $ } = mount(["s1", "s2", "s3"]);
    const grid = $("window-grid")!;
    vi.spyOn(grid, "getBoundingClientRect").mockReturnValue(new DOMRect(100, 50, 1006, 606));
    const column = $("splitter-column")!;
    const pointer = (type: string, x: number, y: number) =>
      act(() => {
        column.dispatchEvent(new PointerEvent(type, { bubbles: true, cancelable: true, button: 0, clientX: x, clientY: y, pointerId: 1 }));
      });

    pointer("pointerdown", 606, 300);
    pointer("pointermove", 403, 300);
    expect(column.getAttribute("aria-valuenow")).toBe("30");
    expect(grid.style.gridTemplateColumns).toBe("minmax(0, 30fr) minmax(0, 70fr)");
    expect(splits).toEqual([]);
    pointer("pointermove", 110, 300);
    expect(column.getAttribute("aria-valuenow")).toBe("20");
    pointer("pointerup", 353, 300);
    expect(splits).toEqual([[25, 50]]);

    const row = $("splitter-row")!;
    act(() => {
      row.dispatchEvent(new PointerEvent("pointerdown", { bubbles: true, button: 0, clientX: 700, clientY: 300, pointerId: 2 }));
      row.dispatchEvent(new PointerEvent("pointerup", { bubbles: true, button: 0, clientX: 700, clientY: 53 + 0.7 * 600, pointerId: 2 }));
    });
    expect(splits).toEqual([
      [25, 50],
      [25, 70],
    ]);
  });
});
