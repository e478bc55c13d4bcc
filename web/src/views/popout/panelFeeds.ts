// The chat, side panel and meters across the channel. In the main window each is a hub
// extension that publishes its document ("chat-snap"/"chat", "frames-panel", "meters")
// and carries out what pop-outs ask; in a pop-out, `PanelFeeds` keeps the latest of each
// and offers the same ports the main window's panels read, posting actions back.

import type { ChatEntry, IntentSink, MetersDoc } from "../../core/intents";
import type { EventBus } from "../../platform/eventBus";
import { type ChatPort, MAX_CHAT_ENTRIES } from "../chat";
import type { FramesDoc, FramesPort } from "../frames";
import type { MetersPort } from "../meters";
import type { MirrorSessions } from "./mirrorSessions";
import type { MainMessage, PopoutMessage } from "./protocol";
import type { HubExtension } from "./windowHub";

/** Documents that change with every combat event are published at most this often. */
const PUBLISH_MS = 200;

/** Calls `publish` at most once per PUBLISH_MS after `notice`, the last notice winning. */
function throttled(publish: () => void): { notice(): void; stop(): void } {
  let timer: ReturnType<typeof setTimeout> | undefined;
  return {
    notice() {
      timer ??= setTimeout(() => {
        timer = undefined;
        publish();
      }, PUBLISH_MS);
    },
    stop() {
      clearTimeout(timer);
      timer = undefined;
    },
  };
}

// ---- main window ------------------------------------------------------------------

/** The chat log: the whole log on greeting, then every new entry; "chat-send" from pop-outs. */
export function chatExtension(core: IntentSink, bus: EventBus<unknown>): HubExtension {
  const entries = () => (core.intent({ op: "chat.entries" }) as { entries?: ChatEntry[] } | null)?.entries ?? [];
  return {
    greet: (post) => post({ t: "chat-snap", entries: entries() }),
    start: (post) =>
      bus.subscribe((event) => {
        const e = event as { type?: unknown; entry?: unknown } | null;
        if (e?.type === "chat" && e.entry && typeof e.entry === "object") post({ t: "chat", entry: e.entry });
      }),
    handle(m) {
      if (m.t !== "chat-send") return false;
      core.intent({ op: "chat.send", session: m.id, tab: m.tab, text: m.text });
      return true;
    },
  };
}

/** The meters: all twelve documents in one message, on greeting and after changes. */
export function metersExtension(core: IntentSink, bus: EventBus<unknown>): HubExtension {
  const bundle = (): MainMessage => ({ t: "meters", docs: core.intent({ op: "meters.all" }) as Record<string, unknown> });
  return {
    greet: (post) => post(bundle()),
    start(post) {
      const later = throttled(() => post(bundle()));
      const stop = bus.subscribe((event) => (event as { type?: unknown } | null)?.type === "meters" && later.notice());
      return () => {
        stop();
        later.stop();
      };
    },
    handle(m) {
      if (m.t !== "meters-reset") return false;
      core.intent({ op: "meters.reset" });
      return true;
    },
  };
}

/** The party and room frames: the panel document, and presses, chips and actions from pop-outs. */
export function framesExtension(port: FramesPort): HubExtension {
  const panel = (): MainMessage => ({ t: "frames-panel", panel: port.panel() });
  return {
    greet: (post) => post(panel()),
    start(post) {
      const later = throttled(() => post(panel()));
      const stop = port.onChange(() => later.notice());
      return () => {
        stop();
        later.stop();
      };
    },
    handle(m) {
      switch (m.t) {
        case "frame-press":
          port.press(m.args[0] as Parameters<FramesPort["press"]>[0]);
          return true;
        case "frame-chip":
          port.chip(String(m.args[0]), String(m.args[1]), m.args[2] as Parameters<FramesPort["chip"]>[2]);
          return true;
        case "frame-action":
          port.action(String(m.args[0]), String(m.args[1]), typeof m.args[2] === "string" ? m.args[2] : undefined);
          return true;
        default:
          return false;
      }
    },
  };
}

// ---- pop-out window ------------------------------------------------------------------

/** What a pop-out keeps of the chat log, the frames and the meters, and the ports over them. */
export class PanelFeeds {
  private chatEntries: readonly ChatEntry[] = [];
  private meters: Record<string, MetersDoc> = {};
  private framesPanel: FramesDoc | null = null;
  private chatListeners = new Set<() => void>();
  private framesListeners = new Set<() => void>();
  private metersListeners = new Set<() => void>();

  constructor(
    private readonly mirrors: MirrorSessions,
    private readonly post: (message: PopoutMessage) => void,
  ) {
    mirrors.subscribe(() => {
      notify(this.chatListeners);
      notify(this.framesListeners);
    });
  }

  /** Takes the messages of the main window this keeps. */
  apply(m: MainMessage): void {
    switch (m.t) {
      case "chat-snap":
        this.chatEntries = (m.entries as ChatEntry[]).slice(-MAX_CHAT_ENTRIES);
        notify(this.chatListeners);
        break;
      case "chat": {
        const entry = m.entry as ChatEntry;
        const last = this.chatEntries[this.chatEntries.length - 1];
        if (last && entry.key <= last.key) return;
        const next = [...this.chatEntries, entry];
        this.chatEntries = next.length > MAX_CHAT_ENTRIES ? next.slice(next.length - MAX_CHAT_ENTRIES) : next;
        notify(this.chatListeners);
        break;
      }
      case "meters":
        this.meters = m.docs as Record<string, MetersDoc>;
        notify(this.metersListeners);
        break;
      case "frames-panel":
        this.framesPanel = (m.panel as FramesDoc | null) ?? null;
        notify(this.framesListeners);
        break;
    }
  }

  /** The chat panel's port; "Hide chat" also closes this window. */
  chatPort(closeWindow: () => void): ChatPort {
    const windows = () => {
      const state = this.mirrors.state;
      if (!state) return [];
      return state.sessionIds.flatMap((id) => state.windows.filter((w) => w.id === id)).map((w) => ({ id: w.id, label: w.displayName }));
    };
    return {
      entries: () => this.chatEntries,
      onChange: (listener) => listen(this.chatListeners, listener),
      windows,
      defaultSpeaker: (chosen) => {
        const shown = windows();
        if (chosen && shown.some((w) => w.id === chosen)) return chosen;
        const master = this.mirrors.state?.masterId;
        if (master && shown.some((w) => w.id === master)) return master;
        return shown[0]?.id;
      },
      send: (id, tab, text) => this.post({ t: "chat-send", id, tab, text }),
      hide: () => {
        this.post({ t: "hide-chat" });
        closeWindow();
      },
    };
  }

  /** The frames port of the pop-out; `settings` opens its frame-settings tool window. */
  framesPort(settings?: () => void): FramesPort {
    return {
      ...(settings ? { settings } : {}),
      panel: () => this.framesPanel,
      onChange: (listener) => listen(this.framesListeners, listener),
      press: (press) => {
        this.post({ t: "frame-press", args: [press] });
        return { handled: true };
      },
      chip: (member, buff, button) => this.post({ t: "frame-chip", args: [member, buff, button] }),
      action: (member, action, song) => this.post({ t: "frame-action", args: song ? [member, action, song] : [member, action] }),
      focusWindow: (id) => this.post({ t: "focus", id }),
    };
  }

  metersPort(): MetersPort {
    return {
      rows: (kind, segment) => this.meters[`${kind}:${segment}`] ?? ({ kind, segment, rows: [] } as unknown as MetersDoc),
      reset: () => this.post({ t: "meters-reset" }),
      onChange: (listener) => listen(this.metersListeners, listener),
    };
  }
}

function listen(set: Set<() => void>, listener: () => void): () => void {
  set.add(listener);
  return () => set.delete(listener);
}

function notify(set: Set<() => void>): void {
  for (const listener of [...set]) listener();
}
