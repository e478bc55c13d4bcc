import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { Window } from "happy-dom";
import { describe, expect, it } from "vitest";

const PREFIX = "kestrel-moor-new-client:";
const source = readFileSync(join(dirname(fileURLToPath(import.meta.url)), "../public/storage-namespace.js"), "utf8");

/** A window-like object holding a fresh, real Storage; `raw` stays the unwrapped one. */
function freshWindow() {
  const raw = new Window().localStorage;
  const win = { localStorage: raw } as unknown as Window & typeof globalThis;
  return { win, raw };
}

/** Runs the script as the page would, with `window` bound to the given object. */
function load(win: object) {
  new Function("window", source)(win);
}

function rawEntries(raw: Storage): Record<string, string> {
  const out: Record<string, string> = {};
  for (let i = 0; i < raw.length; i++) {
    const k = raw.key(i)!;
    out[k] = raw.getItem(k)!;
  }
  return out;
}

describe("storage namespace", () => {
  it("prefixes every key passed to getItem, setItem and removeItem", () => {
    const { win, raw } = freshWindow();
    load(win);
    const ls = win.localStorage;
    expect(ls).not.toBe(raw);

    ls.setItem("theme", "dark");
    expect(rawEntries(raw)).toEqual({ [PREFIX + "theme"]: "dark" });
    expect(ls.getItem("theme")).toBe("dark");

    ls.setItem("prefs.v1", { toString: () => "{}" } as unknown as string);
    expect(raw.getItem(PREFIX + "prefs.v1")).toBe("{}");

    ls.removeItem("theme");
    expect(raw.getItem(PREFIX + "theme")).toBeNull();
    expect(ls.getItem("theme")).toBeNull();
  });

  it("shows only its own keys, without the prefix, in key(), length and clear()", () => {
    const { win, raw } = freshWindow();
    raw.setItem("foreign", "1");
    raw.setItem(PREFIX + "a", "A");
    raw.setItem("other:b", "2");
    raw.setItem(PREFIX + "b", "B");
    load(win);
    const ls = win.localStorage;

    expect(ls.length).toBe(2);
    const keys = [ls.key(0), ls.key(1)];
    expect(keys.sort()).toEqual(["a", "b"]);
    expect(ls.key(2)).toBeNull();
    expect(ls.key(-1)).toBeNull();
    expect(Object.keys(ls).sort()).toEqual(["a", "b"]);
    expect(ls.getItem("foreign")).toBeNull();

    ls.clear();
    expect(ls.length).toBe(0);
    expect(rawEntries(raw)).toEqual({ foreign: "1", "other:b": "2" });
  });

  it.each([
    ["read", (ls: Storage) => (ls as unknown as Record<string, string>).volume, "7"],
    ["in", (ls: Storage) => "volume" in ls, true],
    ["absent read", (ls: Storage) => (ls as unknown as Record<string, string>).missing, undefined],
    ["absent in", (ls: Storage) => "missing" in ls, false],
    ["method", (ls: Storage) => typeof ls.getItem, "function"],
  ])("answers property access under the prefix: %s", (_name, probe, expected) => {
    const { win, raw } = freshWindow();
    raw.setItem(PREFIX + "volume", "7");
    load(win);
    expect(probe(win.localStorage)).toBe(expected);
  });

  it("writes and deletes through property access under the prefix", () => {
    const { win, raw } = freshWindow();
    load(win);
    const ls = win.localStorage as unknown as Record<string, string>;
    ls.volume = "3";
    expect(raw.getItem(PREFIX + "volume")).toBe("3");
    delete ls.volume;
    expect(raw.getItem(PREFIX + "volume")).toBeNull();
  });

  it("keeps working when methods are detached from the storage object", () => {
    const { win, raw } = freshWindow();
    load(win);
    const { setItem, getItem } = win.localStorage;
    setItem("k", "v");
    expect(raw.getItem(PREFIX + "k")).toBe("v");
    expect(getItem("k")).toBe("v");
  });

  it("is idempotent when loaded twice", () => {
    const { win, raw } = freshWindow();
    load(win);
    const first = win.localStorage;
    load(win);
    expect(win.localStorage).toBe(first);
    win.localStorage.setItem("theme", "dark");
    expect(rawEntries(raw)).toEqual({ [PREFIX + "theme"]: "dark" });
  });

  it("still reports itself as Storage and rejects missing arguments", () => {
    const { win } = freshWindow();
    load(win);
    const ls = win.localStorage;
    expect(Object.prototype.toString.call(ls)).toBe(Object.prototype.toString.call(new Window().localStorage));
    expect(() => (ls.getItem as () => unknown)()).toThrow(TypeError);
    expect(() => (ls.setItem as (k: string) => void)("only-key")).toThrow(TypeError);
  });

  it("leaves the page alone when storage is unavailable", () => {
    const win = {};
    Object.defineProperty(win, "localStorage", {
      configurable: true,
      get() {
        throw new Error("SecurityError");
      },
    });
    expect(() => load(win)).not.toThrow();
  });

  it("wraps the page window's own localStorage", () => {
    const raw = window.localStorage;
    raw.clear();
    load(window);
    window.localStorage.setItem("theme", "light");
    expect(raw.getItem(PREFIX + "theme")).toBe("light");
    expect(window.localStorage.getItem("theme")).toBe("light");
  });
});
