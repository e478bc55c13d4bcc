import { useEffect, useState } from "preact/hooks";
import type { SessionStore, SessionView } from "./sessionStore";

/** The session's current view; the component renders again whenever it changes. */
export function useSessionView(store: SessionStore, session: string): SessionView {
  const [view, setView] = useState(() => store.get(session));
  useEffect(() => {
    setView(store.get(session));
    return store.subscribe((changed) => {
      if (changed === session) setView(store.get(session));
    });
  }, [store, session]);
  return view;
}
