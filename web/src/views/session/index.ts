// The sessions' views as the core reports them, and the hook that follows one.

export { SessionStore, type ShownLine } from "./sessionStore";
export { useSessionView } from "./useSessionView";
