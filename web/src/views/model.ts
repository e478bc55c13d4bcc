// Shapes of the documents the core sends to the views and of the intents the views send.

import type { MainIntent } from "./mainWindowModel";

export type Target = "direct" | "development" | "telnet";
export type SessionState = "idle" | "connecting" | "connected" | "closed";

/** A palette index 0–15, or a colour text "rgb(R,G,B)" (the earlier form "#rrggbb" is read too). */
export type Colour = number | string;

export interface RunStyle {
  fg?: Colour;
  bg?: Colour;
  bold?: boolean;
  italic?: boolean;
  underline?: boolean;
  inverse?: boolean;
}

/** An entity reference: a room, mob, object, zone command or player ("player" has vnum 0 and a name). */
export interface EntityRef {
  kind: string;
  vnum: number;
  name?: string;
}

/** An over-time effect mark: "r" shows red, anything else green. */
export interface EffectMark {
  id: number;
  kind?: "r" | "g" | string;
}

export interface RunLink {
  kind: "help" | "web";
  value: string;
}

export interface Run {
  text: string;
  style?: RunStyle;
  effect?: EffectMark;
  ref?: EntityRef;
  link?: RunLink;
}

export interface LineRecord {
  text: string;
  runs: Run[];
  tag?: string;
  /** True on the echo of a command the user typed. */
  typed?: boolean;
  gamePrompt?: boolean;
  /** The entity reference every non-blank run shares. */
  ref?: EntityRef;
  /** The engine's item reference for hover cards. */
  inspectionRef?: unknown;
  /** A colour for the whole line's background. */
  highlight?: Colour;
}

/** The session's state snapshot; further fields appear as the game reports them. */
export interface Snapshot {
  state: SessionState;
  closeReason: string;
  passwordPrompt: boolean;
  epoch?: number;
  [field: string]: unknown;
}

export interface VitalFigure {
  value: number;
  max: number;
  /** 0-100, for bar lengths. */
  percent: number;
}

/** What the core derives from a snapshot for display. */
export interface DerivedView {
  inCombat: boolean;
  vitals: Partial<Record<"hp" | "mana" | "mv", VitalFigure>>;
  target: { name: string; percent?: number; band?: number; word?: string; width?: number } | null;
  affects: Array<{ name: string; label?: string; soon?: boolean }>;
}

export type CoreEvent =
  | { type: "snap"; session: string; data: Snapshot; derived?: DerivedView }
  | { type: "lines"; session: string; first: number; dropped: number; lines: LineRecord[] }
  | { type: "partial"; session: string; line: LineRecord | null }
  | { type: "settingsChanged"; document: string; detail: string; value: unknown }
  | { type: string; session: string; [field: string]: unknown };

export type Intent =
  | { op: "start" }
  | { op: "session.create"; session: string; target: Target }
  | { op: "session.connect" | "session.disconnect" | "session.remove" | "session.snapshot"; session: string }
  | { op: "session.sendInput"; session: string; line: string }
  | { op: "session.lines"; session: string; from: number; count: number }
  | { op: "session.send"; session: string; text: string; note?: string; typed?: boolean }
  | { op: "session.sendLines"; session: string; lines: string[] }
  | { op: "entry.submit"; history: string; sessions: string[]; text: string; keepInput: boolean }
  | { op: "history.browse"; history: string; direction: HistoryDirection; boxText: string; keptSelected: boolean }
  | { op: "history.endBrowse" | "history.recent"; history: string }
  | { op: "settings.read"; document: string; detail?: string; viewport?: { width: number; height: number } }
  | { op: "settings.write"; document: string; detail?: string; value: unknown }
  | { op: "settings.storageChanged"; key: string }
  | MainIntent
  | { op: "main.state" };

/** Up browses towards older history entries, Down towards newer ones. */
export type HistoryDirection = "older" | "newer";

/** What entry.submit did: sent the text, or found an empty box on an offline session (the view reconnects). */
export interface EntryOutcome {
  action: "reconnect" | "sent";
  /** The text stays in the box, selected. */
  keep: boolean;
}

export interface LinesPage {
  first: number;
  dropped: number;
  lines: LineRecord[];
}

/** What the views need from the core: send an intent, get its result (throws Error on failure). */
export interface IntentSink {
  intent(doc: Intent): unknown;
}

export const TARGET_LABELS: Record<Target, string> = {
  telnet: "Local Telnet compatibility",
  direct: "Live Game",
  development: "Dev/Test",
};
