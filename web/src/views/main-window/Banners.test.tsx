import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { Banners } from "./Banners";
import { useBanners, type BannerStrip } from "./useBanners";

let root: HTMLElement;
let strip: BannerStrip;

function Harness() {
  strip = useBanners();
  return <Banners banners={strip.banners} />;
}

beforeEach(() => {
  vi.useFakeTimers();
  root = document.createElement("div");
  document.body.appendChild(root);
  act(() => render(<Harness />, root));
});

afterEach(() => {
  render(null, root);
  root.remove();
  vi.useRealTimers();
});

const shown = () => [...root.querySelectorAll("[data-testid=banner]")].map((b) => b.textContent);
const show = (text: string) => act(() => strip.showBanner(text));
const wait = (ms: number) => act(() => void vi.advanceTimersByTime(ms));

describe("banner strip", () => {
  it("shows nothing while empty, and a status region with the messages otherwise", () => {
    expect(root.querySelector(".banners")).toBeNull();
    show("Name saved.");
    expect(root.querySelector(".banners")!.getAttribute("role")).toBe("status");
    expect(shown()).toEqual(["Name saved."]);
  });

  it("removes each message 6000 ms after it appeared", () => {
    show("one");
    wait(2000);
    show("two");
    wait(3999);
    expect(shown()).toEqual(["one", "two"]);
    wait(1);
    expect(shown()).toEqual(["two"]);
    wait(1999);
    expect(shown()).toEqual(["two"]);
    wait(1);
    expect(shown()).toEqual([]);
  });

  it("keeps at most four, a new one pushing out the oldest, and the rest keep their own times", () => {
    for (const text of ["a", "b", "c", "d"]) {
      show(text);
      wait(1000);
    }
    show("e");
    expect(shown()).toEqual(["b", "c", "d", "e"]);
    expect(vi.getTimerCount()).toBe(4);
    wait(2999);
    expect(shown()).toEqual(["b", "c", "d", "e"]);
    wait(1);
    expect(shown()).toEqual(["c", "d", "e"]);
    wait(2000);
    expect(shown()).toEqual(["e"]);
    wait(1000);
    expect(shown()).toEqual([]);
  });

  it("shows the same text twice as two messages", () => {
    show("The password store could not be read. Enter the password yourself.");
    show("The password store could not be read. Enter the password yourself.");
    expect(shown()).toHaveLength(2);
  });

  it("leaves no timer behind when it goes away", () => {
    show("one");
    show("two");
    act(() => render(null, root));
    expect(vi.getTimerCount()).toBe(0);
  });
});
