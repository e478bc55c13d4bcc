// Shapes of the intents the views send to the core, and of the answers they read back.

import type { Target } from "./events";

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

/** The main.* intents: the main window's character windows, the chooser and the save offer. */
export type MainIntent =
  | { op: "main.add"; loginName?: string; password?: string; offerSave?: boolean; replace?: string }
  | { op: "main.chooseName"; name: string; savePassword: boolean; replace?: string }
  | { op: "main.chooserMarks" }
  | { op: "main.forget"; name: string }
  | { op: "main.saveName"; window: string; name: string }
  | { op: "main.savePassword"; window: string; name: string; password: string }
  | { op: "main.reconnect" | "main.close" | "main.focus" | "main.makeMaster" | "main.typeAs"; window: string }
  | { op: "main.focusPlace"; place: number };

/** Up browses towards older history entries, Down towards newer ones. */
export type HistoryDirection = "older" | "newer";

/** What entry.submit did: sent the text, or found an empty box on an offline session (the view reconnects). */
export interface EntryOutcome {
  action: "reconnect" | "sent";
  /** The text stays in the box, selected. */
  keep: boolean;
}

/** What the views need from the core: send an intent, get its result (throws Error on failure). */
export interface IntentSink {
  intent(doc: Intent): unknown;
}
