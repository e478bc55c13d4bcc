// The chat panel's fixed texts.

export const CHAT_LABEL = "Chat";
export const HIDE_CHAT = "Hide chat";
export const HIDE_CHAT_TIP = "Hide the chat panel; Show chat in the top bar brings it back";
export const POP_OUT = "Pop out";
export const POP_OUT_TIP = "Open chat in its own window";
export const SHOW_CHAT = "Show chat";
export const EMPTY_CHAT = "Nothing here yet. Chat from every character shows up in this panel.";
export const SPEAK_AS = "Speak as";
export const NO_SPEAKER = "Add a character to chat";
export const CHAT_MESSAGE = "Chat message";
export const RESIZE_CHAT = "Resize the chat panel";
export const OWN_MESSAGE = "Your message";
export const LINK_FAILURE = "Could not open the default browser. You can copy this link:";

/** The chat tabs in display order, with the verb a typed message gets when it has none of its own. */
export const CHAT_TABS: ReadonlyArray<{ id: string; label: string; verb: string }> = [
  { id: "all", label: "All", verb: "gossip" },
  { id: "tells", label: "Tells", verb: "reply" },
  { id: "group", label: "Group", verb: "gsay" },
  { id: "public", label: "Public", verb: "gossip" },
  { id: "room", label: "Room", verb: "say" },
  { id: "wiz", label: "Wiz", verb: "wiz" },
];

export function placeholderOf(verb: string): string {
  return `${verb} …`;
}

export function unreadLabel(label: string, count: number): string {
  return count > 0 ? `${label}, ${count} unread` : label;
}
