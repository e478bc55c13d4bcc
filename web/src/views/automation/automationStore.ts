// What the views keep of the automation store: the core's document and each logged-in
// character's profile, read once and then followed through the core's "automation"
// events. Logins change which characters there are, so a new "windows" document reads
// the state again.

import type { AutomationCharacter, AutomationState } from "../../core/events";
import type { IntentSink } from "../../core/intents";
import type { EventBus } from "../../platform/eventBus";

export class AutomationStore {
  private state: AutomationState | null = null;
  private listeners = new Set<() => void>();

  constructor(
    private readonly core: IntentSink,
    bus: EventBus<unknown>,
  ) {
    bus.subscribe((event) => {
      const e = event as { type?: unknown } & Partial<AutomationState>;
      if (!e || typeof e !== "object") return;
      if (e.type === "automation" && e.store && Array.isArray(e.characters)) {
        this.state = { store: e.store, characters: e.characters, offers: e.offers ?? [] };
        this.changed();
      } else if (e.type === "windows") {
        this.state = null; // read again when next asked
        this.changed();
      }
    });
  }

  get current(): AutomationState {
    this.state ??= this.core.intent({ op: "automation.read" }) as AutomationState;
    return this.state;
  }

  character(session: string): AutomationCharacter | null {
    return this.current.characters.find((c) => c.session === session) ?? null;
  }

  /** Calls the listener after every change; returns the remover. */
  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private changed(): void {
    for (const listener of [...this.listeners]) listener();
  }
}
