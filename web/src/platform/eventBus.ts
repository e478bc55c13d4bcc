// Carries the core's event documents to the views. Listeners run synchronously in
// registration order; the function returned by subscribe removes the listener.

export interface EventBus<E = unknown> {
  publish(event: E): void;
  subscribe(listener: (event: E) => void): () => void;
}

export function createEventBus<E = unknown>(onListenerError: (error: unknown) => void = reportError): EventBus<E> {
  let listeners: ReadonlyArray<(event: E) => void> = [];
  return {
    publish(event) {
      for (const listener of listeners) {
        try {
          listener(event);
        } catch (error) {
          onListenerError(error);
        }
      }
    },
    subscribe(listener) {
      listeners = [...listeners, listener];
      return () => {
        listeners = listeners.filter((l) => l !== listener);
      };
    },
  };
}

function reportError(error: unknown): void {
  console.error("event listener failed", error);
}
