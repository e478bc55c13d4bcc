// A character window's handling of its one session: its input history, reading lines of
// its scrollback, help links, and (for a session the views create themselves) creating it
// for a target, connecting and disconnecting. Every rule about the connection itself is
// the core's; this only turns user actions into intents. What the command box sends goes
// through the core's entry.submit (see CommandBox).

import type { LinesPage, SessionState, Snapshot, Target } from "../../core/events";
import type { IntentSink } from "../../core/intents";
import type { SessionStore } from "../session";

export class WindowSession {
  private target_: Target;

  constructor(
    readonly core: IntentSink,
    private readonly store: SessionStore,
    readonly id: string,
    target: Target,
  ) {
    this.target_ = target;
  }

  get target(): Target {
    return this.target_;
  }

  /** The input history of the window's command box; it belongs to the window's session. */
  get history(): string {
    return this.id;
  }

  get state(): SessionState {
    return this.store.get(this.id).snap?.state ?? "idle";
  }

  /** True while the target may change: the session is neither connecting nor connected. */
  get offline(): boolean {
    const state = this.state;
    return state === "idle" || state === "closed";
  }

  /** Creates the session for the current target. */
  create(): void {
    this.core.intent({ op: "session.create", session: this.id, target: this.target_ });
    const snap = this.core.intent({ op: "session.snapshot", session: this.id });
    if (snap && typeof snap === "object") this.store.seedSnapshot(this.id, snap as Snapshot);
  }

  /** Switches to another target by replacing the session; only while offline. */
  setTarget(target: Target): boolean {
    if (target === this.target_) return true;
    if (!this.offline) return false;
    this.core.intent({ op: "session.remove", session: this.id });
    this.store.forget(this.id);
    this.target_ = target;
    this.create();
    return true;
  }

  /** Lines of the session's scrollback by absolute number (the core starts at its oldest kept line). */
  fetchLines(from: number, count: number): LinesPage | null {
    const page = this.core.intent({ op: "session.lines", session: this.id, from, count });
    return page && typeof page === "object" ? (page as LinesPage) : null;
  }

  /**
   * A help link was activated: asks the game for the topic as one command line (echoed and
   * queued like a typed one), only while connected and not at a password prompt.
   */
  help(topic: string): boolean {
    const snap = this.store.get(this.id).snap;
    if (snap?.state !== "connected" || snap.passwordPrompt === true) return false;
    this.core.intent({ op: "session.sendLines", session: this.id, lines: [`help ${topic}`] });
    return true;
  }

  connect(): void {
    this.core.intent({ op: "session.connect", session: this.id });
  }

  disconnect(): void {
    this.core.intent({ op: "session.disconnect", session: this.id });
  }
}
