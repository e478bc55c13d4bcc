// Key names for key bindings: the held modifiers ("Ctrl+", "Alt+", "Shift+", in that order;
// Cmd counts as Ctrl) before the key's own name. The own name is the physical key for the
// number pad ("Numpad8"), the upper-cased character for a key that types one ("K"), and
// otherwise the key's name ("F5", "ArrowUp"). The bindings, their editor and the main
// window's dispatch all name keys this way, so a stored name matches a later press.

/** The parts of a key press that name it. */
export type KeyPress = Pick<KeyboardEvent, "key" | "code" | "ctrlKey" | "metaKey" | "altKey" | "shiftKey">;

/** Keys that only modify others: pressed alone they have no name. */
const MODIFIERS = new Set(["Control", "Alt", "Shift", "Meta", "AltGraph", "OS", "Hyper", "Super", "Fn", "FnLock"]);

/** The modifier part of a key name, before the key's own name. */
const PREFIX = /^(Ctrl\+)?(Alt\+)?(Shift\+)?/;

/** The key's own name, without the modifiers. */
function ownName(e: KeyPress): string | null {
  if (MODIFIERS.has(e.key) || e.key === "Dead" || e.key === "Unidentified" || e.key === "") return null;
  if (e.code.startsWith("Numpad")) return e.code;
  if ([...e.key].length === 1) {
    // With Ctrl or Alt held, some layouts report another character (Alt+K gives "˚" on a
    // Mac, Ctrl+Shift+1 gives "!"): the letter and digit keys are named by their place.
    if (e.ctrlKey || e.metaKey || e.altKey) {
      const place = /^(?:Key([A-Z])|Digit([0-9]))$/.exec(e.code);
      if (place) return place[1] ?? place[2]!;
    }
    return e.key.toUpperCase();
  }
  return e.key;
}

/** The key name of a press, or null for a modifier pressed alone. */
export function keyName(e: KeyPress): string | null {
  const own = ownName(e);
  if (own === null) return null;
  return `${e.ctrlKey || e.metaKey ? "Ctrl+" : ""}${e.altKey ? "Alt+" : ""}${e.shiftKey ? "Shift+" : ""}${own}`;
}

/**
 * Whether a key name may be bound: any key held with Ctrl or Alt, the function keys and the
 * number pad. Plain keys and Shift combinations stay for typing.
 */
export function bindable(name: string): boolean {
  if (name.includes("Ctrl+") || name.includes("Alt+")) return true;
  const own = name.replace(PREFIX, "");
  return /^F[0-9]{1,2}$/.test(own) || own.startsWith("Numpad");
}

/** A key name as the player reads it: the space bar, whose own name is " ", reads "Space". */
export function keyLabel(name: string): string {
  return name.endsWith(" ") ? `${name.slice(0, -1)}Space` : name;
}
