// Where the chat panel reads the chat log and sends what is typed: straight from the core
// in the main window, from the main window's messages in a pop-out.

import type { ChatEntry, IntentSink } from "../../core/intents";
import type { EventBus } from "../../platform/eventBus";

export type { ChatEntry } from "../../core/intents";

/** At most this many entries are kept, as the core's log does. */
export const MAX_CHAT_ENTRIES = 500;

export interface ChatPort {
  /** The core's entries, oldest first. */
  entries(): readonly ChatEntry[];
  /** Called after the entries (or the windows to speak as) changed; returns the remover. */
  onChange(listener: () => void): () => void;
  /** The "Speak as" choices in window order. */
  windows(): readonly { id: string; label: string }[];
  /** The chosen window while it exists, else the master, else the first. */
  defaultSpeaker(chosen?: string): string | undefined;
  /** Sends a typed chat line; the core puts the tab's verb before it unless it starts with a chat verb. */
  send(sessionId: string, tab: string, text: string): void;
  /** "Hide chat". */
  hide(): void;
  /** "Pop out" (absent where chat cannot be popped out). */
  popOut?(): void;
}

/** What the main window's port needs of the windows: their order, names and master. */
export interface ChatWindowsSource {
  windows: { windows: ReadonlyArray<{ id: string; displayName: string }>; order: readonly string[]; master: string | null };
}

export interface MainChatPortOptions {
  core: IntentSink;
  bus: EventBus<unknown>;
  /** The main window's windows document and its change notices. */
  main: ChatWindowsSource & { subscribe(listener: () => void): () => void };
  hide: () => void;
  popOut?: () => void;
}

interface ChatEvent {
  type: "chat";
  entry: ChatEntry;
}

function isChatEvent(event: unknown): event is ChatEvent {
  return !!event && typeof event === "object" && (event as ChatEvent).type === "chat" && !!(event as ChatEvent).entry;
}

/** The chat port of the main window: the log from "chat.entries", then each "chat" event. */
export function createMainChatPort({ core, bus, main, hide, popOut }: MainChatPortOptions): ChatPort & { close(): void } {
  let list: readonly ChatEntry[] = [];
  const listeners = new Set<() => void>();
  const changed = () => {
    for (const listener of [...listeners]) listener();
  };
  const read = core.intent({ op: "chat.entries" }) as { entries?: ChatEntry[] } | null;
  list = Array.isArray(read?.entries) ? read.entries : [];
  const stopBus = bus.subscribe((event) => {
    if (!isChatEvent(event)) return;
    const last = list[list.length - 1];
    if (last && event.entry.key <= last.key) return;
    const next = [...list, event.entry];
    list = next.length > MAX_CHAT_ENTRIES ? next.slice(next.length - MAX_CHAT_ENTRIES) : next;
    changed();
  });
  const stopMain = main.subscribe(changed);

  const windows = () => {
    const doc = main.windows;
    return doc.order.flatMap((id) => doc.windows.filter((w) => w.id === id)).map((w) => ({ id: w.id, label: w.displayName }));
  };
  const port: ChatPort & { close(): void } = {
    entries: () => list,
    onChange(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    windows,
    defaultSpeaker(chosen) {
      const shown = windows();
      if (chosen && shown.some((w) => w.id === chosen)) return chosen;
      const master = main.windows.master;
      if (master && shown.some((w) => w.id === master)) return master;
      return shown[0]?.id;
    },
    send: (sessionId, tab, text) => void core.intent({ op: "chat.send", session: sessionId, tab, text }),
    hide,
    close() {
      stopBus();
      stopMain();
      listeners.clear();
    },
  };
  if (popOut) port.popOut = popOut;
  return port;
}
