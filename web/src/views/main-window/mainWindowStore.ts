// Keeps the main window's document (its character windows, master and focus) from the
// core's "windows" events, and passes on the one-off messages about it: banners, the save
// offer, the outcome of saving a password and the chooser's password marks.

import type { BannerEvent, ChooserMarksEvent, MainWindowEvent, SaveDoneEvent, SaveOfferEvent, WindowsDocument } from "../../core/events";
import type { IntentSink } from "../../core/intents";
import type { EventBus } from "../../platform/eventBus";

export const EMPTY_WINDOWS: WindowsDocument = {
  type: "windows",
  windows: [],
  order: [],
  master: null,
  focus: null,
  linked: null,
  canAdd: true,
};

export type MainMessage = BannerEvent | SaveOfferEvent | SaveDoneEvent | ChooserMarksEvent;

function isWindowsDocument(value: unknown): value is WindowsDocument {
  return !!value && typeof value === "object" && Array.isArray((value as WindowsDocument).windows);
}

export class MainWindowStore {
  private doc: WindowsDocument = EMPTY_WINDOWS;
  private listeners = new Set<() => void>();
  private messageListeners = new Set<(message: MainMessage) => void>();

  constructor(bus: EventBus<unknown>) {
    bus.subscribe((event) => this.handle(event as MainWindowEvent));
  }

  /** Reads the current document from the core (for a view that starts after the first events). */
  load(core: IntentSink): void {
    const doc = core.intent({ op: "main.state" });
    if (isWindowsDocument(doc)) this.set({ ...EMPTY_WINDOWS, ...doc, type: "windows" });
  }

  get windows(): WindowsDocument {
    return this.doc;
  }

  /** Called after every change of the windows document; returns the remover. */
  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  /** Called with every banner, save offer, save outcome and chooser marks; returns the remover. */
  onMessage(listener: (message: MainMessage) => void): () => void {
    this.messageListeners.add(listener);
    return () => this.messageListeners.delete(listener);
  }

  private handle(event: MainWindowEvent): void {
    if (!event || typeof event !== "object") return;
    switch (event.type) {
      case "windows":
        if (isWindowsDocument(event)) this.set(event);
        break;
      case "banner":
      case "saveOffer":
      case "saveDone":
      case "chooserMarks":
        for (const listener of [...this.messageListeners]) listener(event);
        break;
    }
  }

  private set(doc: WindowsDocument): void {
    this.doc = doc;
    for (const listener of [...this.listeners]) listener();
  }
}
