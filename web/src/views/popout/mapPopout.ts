// The map pop-out's view of the main window's map. The pop-out has no session of its own:
// its map window reads through `sink`, which answers from the last answers the main window
// sent and asks again in the background; an answer that changes something is announced on
// `bus` as a "mapState", so the views read again. Walks and route aliases leave as messages
// of their own, which the main window checks before acting.

import type { Intent, IntentSink } from "../../core/intents";
import { createEventBus, type EventBus } from "../../platform/eventBus";
import { LOADING_MAP } from "../map/strings";
import type { MirrorSessions } from "./mirrorSessions";
import { type MainMessage, MAP_QUERIES, type PopoutMessage } from "./protocol";
import { MAP_WALK_CANCELLED, WINDOW_UNAVAILABLE } from "./strings";

interface Answer {
  data?: unknown;
  error?: string;
  text: string;
}

const savedIn = (name: string, profile: string) => `Saved "${name}" in the ${profile} profile.`;

export class MapRelay {
  /** The main window's map events, and "mapState" when an answer changed. */
  readonly bus: EventBus<unknown> = createEventBus();
  /** The last outcome of a relayed alias or walk; shown by the map pop-out. */
  notice: string | null = null;
  private answers = new Map<string, Answer>();
  private asking = new Map<string, string>();
  private next = 1;
  private noticeListeners = new Set<() => void>();

  constructor(
    private readonly post: (message: PopoutMessage) => void,
    private readonly mirrors: MirrorSessions,
    /** This page's own core: settings and everything else that is not the map's. */
    private readonly local: IntentSink,
  ) {}

  /** Called with every change of `notice`; returns the remover. */
  onNotice(listener: () => void): () => void {
    this.noticeListeners.add(listener);
    return () => this.noticeListeners.delete(listener);
  }

  private tell(text: string): void {
    this.notice = text;
    for (const l of [...this.noticeListeners]) l();
  }

  /** A message from the main window; those that are not the map's are left alone. */
  receive(m: MainMessage): void {
    switch (m.t) {
      case "map-event": {
        const type = m.event.type;
        if (type === "mapData" || type === "mapSource") this.answers.clear();
        if (m.world) {
          this.remember({ op: "map.worldSource" }, { data: m.world.source });
          this.remember({ op: "map.worldRooms" }, { data: m.world.rooms });
        }
        this.bus.publish(m.event);
        return;
      }
      case "map-answer": {
        const key = this.asking.get(m.requestId);
        if (key === undefined) return;
        this.asking.delete(m.requestId);
        const before = this.answers.get(key)?.text;
        const answer = m.error !== undefined ? { error: m.error } : { data: m.data };
        const text = JSON.stringify(answer);
        this.answers.set(key, { ...answer, text });
        if (before !== text) this.bus.publish({ type: "mapState" });
        return;
      }
      case "route-alias-response":
        if (!this.asking.has(m.requestId)) return;
        this.tell(m.profileName !== undefined ? savedIn(this.asking.get(m.requestId)!, m.profileName) : (m.error ?? ""));
        this.asking.delete(m.requestId);
        return;
      default:
        return;
    }
  }

  private remember(doc: object, answer: { data?: unknown; error?: string }): void {
    this.answers.set(JSON.stringify(doc), { ...answer, text: JSON.stringify(answer) });
  }

  private requestId(): string {
    return `map-${this.next++}`;
  }

  /** The walking character when the view names none: the focused window, else the master, else the first. */
  private windowOf(doc: { window?: unknown }): string | null {
    if (typeof doc.window === "string") return doc.window;
    const state = this.mirrors.state;
    return state?.focusId ?? state?.masterId ?? state?.sessionIds[0] ?? null;
  }

  private roomOf(id: string): number | null {
    const num = (this.mirrors.store.get(id).snap as { room?: { num?: unknown } } | null | undefined)?.room?.num;
    return typeof num === "number" ? num : null;
  }

  private ask(doc: { op: string; [field: string]: unknown }): unknown {
    const key = JSON.stringify(doc);
    const answer = this.answers.get(key);
    if (![...this.asking.values()].includes(key)) {
      const requestId = this.requestId();
      this.asking.set(requestId, key);
      this.post({ t: "map-query", requestId, intent: doc });
    }
    if (!answer) throw new Error(LOADING_MAP);
    if (answer.error !== undefined) throw new Error(answer.error);
    return answer.data;
  }

  readonly sink: IntentSink = {
    intent: (intent: Intent) => {
      const doc = intent as unknown as { op: string; window?: unknown; to?: unknown; room?: unknown; name?: unknown };
      switch (doc.op) {
        case "map.walk": {
          const id = this.windowOf(doc);
          const from = id ? this.roomOf(id) : null;
          if (!id || from === null || typeof doc.to !== "number") return { ok: false, error: MAP_WALK_CANCELLED };
          this.post({ t: "map-walk", id, from, to: doc.to });
          return { ok: true };
        }
        case "map.saveRoute": {
          const id = this.windowOf(doc);
          if (!id) return { ok: false, error: WINDOW_UNAVAILABLE };
          const room = this.ask({ op: "map.room", room: doc.to, ...(typeof doc.window === "string" ? { window: doc.window } : {}) }) as {
            route?: { commands?: string[] };
          };
          const requestId = this.requestId();
          const name = typeof doc.name === "string" ? doc.name.trim() : "";
          this.asking.set(requestId, name);
          this.post({ t: "save-route-alias", requestId, id, name, commands: room?.route?.commands ?? [] });
          return { ok: true, message: "" };
        }
        case "map.goto": {
          const id = this.windowOf(doc);
          if (!id || typeof doc.room !== "number") return { ok: false, error: WINDOW_UNAVAILABLE };
          this.post({ t: "send", id, line: `goto ${doc.room}`, typed: false });
          return { ok: true };
        }
        case "map.load":
          this.post({ t: "map-query", requestId: this.requestId(), intent: doc });
          return { ok: true };
        default:
          if (MAP_QUERIES.has(doc.op)) return this.ask(doc);
          if (/^(map|library|builder)\./.test(doc.op)) return { ok: false, error: WINDOW_UNAVAILABLE };
          return this.local.intent(intent);
      }
    },
  };
}
