// The chat panel, its place in the main window and the port it reads the chat log through.

export { ChatDock, CHAT_HEIGHT_MAX, CHAT_HEIGHT_MIN, clampChatHeight } from "./ChatDock";
export { ChatPanel } from "./ChatPanel";
export { type ChatEntry, type ChatPort, createMainChatPort, MAX_CHAT_ENTRIES } from "./chatPort";
export { SHOW_CHAT } from "./strings";
