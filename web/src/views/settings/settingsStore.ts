// The settings documents this window shows, as the core reads them from storage, kept
// up to date from the core's "settingsChanged" events (changes made here or, through
// storage notifications, in another window).

import type { IntentSink } from "../../core/intents";
import type { EventBus } from "../../platform/eventBus";

/** The preference fields the views read; the core keeps the whole document. */
export interface Preferences {
  separator: string;
  keepInput: boolean;
  historyButton: boolean;
  fontSize: number;
  [field: string]: unknown;
}

interface ChangedEvent {
  type: "settingsChanged";
  document: string;
  detail: string;
  value: unknown;
}

const cacheKey = (document: string, detail = "") => (detail ? `${document}:${detail}` : document);

export class SettingsStore {
  private values = new Map<string, unknown>();
  private listeners = new Set<(document: string, detail: string) => void>();

  constructor(
    private readonly core: IntentSink,
    bus: EventBus<unknown>,
  ) {
    bus.subscribe((event) => {
      const e = event as ChangedEvent;
      if (!e || e.type !== "settingsChanged" || typeof e.document !== "string") return;
      const detail = typeof e.detail === "string" ? e.detail : "";
      this.values.set(cacheKey(e.document, detail), e.value);
      for (const listener of this.listeners) listener(e.document, detail);
    });
  }

  /** A document's value, read once from the core and then followed through its events. */
  read<T>(document: string, detail = ""): T {
    const key = cacheKey(document, detail);
    if (!this.values.has(key)) {
      this.values.set(key, this.core.intent({ op: "settings.read", document, detail }));
    }
    return this.values.get(key) as T;
  }

  get preferences(): Preferences {
    return this.read<Preferences>("preferences");
  }

  /** Stores a document; the change reaches this window's listeners through the core's event. */
  write(document: string, value: unknown, detail = ""): void {
    this.core.intent({ op: "settings.write", document, detail, value });
  }

  subscribe(listener: (document: string, detail: string) => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }
}

/**
 * Another window of this client changed a stored setting (the page's storage event, whose
 * key carries the storage prefix): the core reads the document again and reports it as
 * settingsChanged. Returns the remover.
 */
export function followStorageChanges(
  core: IntentSink,
  target: Pick<Window, "addEventListener" | "removeEventListener"> = window,
): () => void {
  const onStorage = (e: StorageEvent) => {
    if (e.key) core.intent({ op: "settings.storageChanged", key: e.key });
  };
  target.addEventListener("storage", onStorage);
  return () => target.removeEventListener("storage", onStorage);
}
