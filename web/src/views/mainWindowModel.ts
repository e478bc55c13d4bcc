// Shapes of the main window's documents (its character windows, banners, the save offer
// and the chooser's password marks) and of the main.* intents the views send about them.
// The core keeps the main window's state; the views draw these documents.

import type { SessionState, Target } from "./model";

/** The most character windows the main window holds at once. */
export const MAX_WINDOWS = 4;

/** The game's own name, as the title bar and announcements say it. */
export const GAME_NAME = "Kestrel Moor";

/** One character window as the main window lists it. */
export interface CharacterWindowInfo {
  /** The window's session id ("s1", "s2", …); a replaced window keeps it. */
  id: string;
  /** Position 1–4 in window order (master first). */
  place: number;
  /** The game the window was created with; reconnects use it. */
  target: Target;
  /** "Live Game", "Dev/Test", "Local" or "Game". */
  gameLabel: string;
  /** The character's reported name once logged in, else "Character" + place. */
  displayName: string;
  /** The name the window logged in with or was told to use. */
  loginName: string | null;
  master: boolean;
  focused: boolean;
  state: SessionState;
}

/** In linked play: the windows shown as one, and the one the link shows and types as. */
export interface LinkedWindows {
  shown: string;
  members: string[];
}

export interface WindowsDocument {
  type: "windows";
  /** In order of creation (a replaced window keeps its place). */
  windows: CharacterWindowInfo[];
  /** Window ids, master first. */
  order: string[];
  master: string | null;
  focus: string | null;
  linked: LinkedWindows | null;
  /** False at the window limit. */
  canAdd: boolean;
}

export interface BannerEvent {
  type: "banner";
  text: string;
}

/** A window that was opened with the save offer logged in: ask whether to remember it. */
export interface SaveOfferEvent {
  type: "saveOffer";
  window: string;
  name: string;
  target: Target;
  /** The window was opened with a saved name: the password field shows at once. */
  passwordKnown: boolean;
}

export interface SaveDoneEvent {
  type: "saveDone";
  window: string;
  ok: boolean;
  error?: string;
}

/** Which saved names have a stored password for the current game (desktop mode). */
export interface ChooserMarksEvent {
  type: "chooserMarks";
  stored: Record<string, boolean>;
}

export type MainWindowEvent = WindowsDocument | BannerEvent | SaveOfferEvent | SaveDoneEvent | ChooserMarksEvent;

export type MainIntent =
  | { op: "main.add"; loginName?: string; password?: string; offerSave?: boolean; replace?: string }
  | { op: "main.chooseName"; name: string; savePassword: boolean; replace?: string }
  | { op: "main.chooserMarks" }
  | { op: "main.forget"; name: string }
  | { op: "main.saveName"; window: string; name: string }
  | { op: "main.savePassword"; window: string; name: string; password: string }
  | { op: "main.reconnect" | "main.close" | "main.focus" | "main.makeMaster" | "main.typeAs"; window: string }
  | { op: "main.focusPlace"; place: number };

/** The windows in window order (master first); ids the list lacks are skipped. */
export function orderedWindows(doc: Pick<WindowsDocument, "windows" | "order">): CharacterWindowInfo[] {
  const byId = new Map(doc.windows.map((w) => [w.id, w]));
  const ordered: CharacterWindowInfo[] = [];
  for (const id of doc.order) {
    const found = byId.get(id);
    if (found && !ordered.includes(found)) ordered.push(found);
  }
  return ordered;
}

/** "2 of 4 character windows". */
export function windowCountText(count: number): string {
  return `${count} of ${MAX_WINDOWS} character windows`;
}

/** The two-letter title for narrow screens: the initials of the game's name. */
export function shortTitle(gameName: string): string {
  const words = gameName.trim().split(/\s+/).filter(Boolean);
  const initials = words.map((w) => w.charAt(0).toUpperCase()).join("");
  return initials.length >= 2 ? initials.slice(0, 2) : gameName.trim().slice(0, 2).toUpperCase();
}
