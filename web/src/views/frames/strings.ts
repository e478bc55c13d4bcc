// Player-facing texts of the frames, the side panel and the combat overlay that the views
// own (the rows' own texts come from the core).

export const PARTY_TITLE = "Party";
export const HIDE_ALL = "Hide all";
export const SHOW_FRAMES = "Show frames";
export const MOVE_UP = "Move up";
export const MOVE_DOWN = "Move down";
export const PARTY_OVERLAY = "Party & self";
export const TARGETS_OVERLAY = "Targets";
export const PREVIEW_NUMBERS = "Preview numbers";
export const RESIZE_PANELS = "Resize panels";
export const RESIZE_SIDE_PANEL = "Resize side panel";
export const SIDE_PANEL = "Side panel";
export const ROOM_MAP_SLOT = "Map";

export const moveTitle = (panel: string, direction: "up" | "down") => `${direction === "up" ? MOVE_UP : MOVE_DOWN}: ${panel}`;
export const toggleTitle = (panel: string, shown: boolean) => `${shown ? "Hide" : "Show"} ${panel}`;
export const POP_OUT = "Pop out";
export const POP_OUT_FRAMES = "Open the party and room frames in a window of their own";
export const FRAME_SETTINGS_GEAR = "Frame settings: buff checklist, buff clicks, click rules and pets";
