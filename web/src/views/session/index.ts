// The sessions' views as the core reports them, and the hook that follows one.

export { type FrameScheduler, SessionStore, type SessionMessage, type SessionView, type ShownLine } from "./sessionStore";
export { useSessionView } from "./useSessionView";
