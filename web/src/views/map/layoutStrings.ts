// Player-facing texts of the shared world-map layout editor.

export const EDIT_LAYOUT = "Edit layout";
export const LOADING = "Loading…";
export const SAVE_LAYOUT = "Save layout";
export const SAVING = "Saving…";
export const CANCEL = "Cancel";
export const SHOW_HIDDEN_ZONES = "Show hidden zones";
export const HIDDEN_SUFFIX = " (hidden)";
export const EDIT_LEGEND = "Drag a zone to move it · Right-click to hide · Save to share";
export const HIDE_FROM_MAP = "Hide from map";
export const RESTORE_TO_MAP = "Restore to map";
export const ARTWORK = "Artwork";
export const DEFAULT_OUTLINE = "Default outline";
export const FIT_ARTWORK = "Fit artwork to zone";
export const SMALLER = "−";
export const SIZE = "Size";
export const LARGER = "+";
export const CENTER = "Center";
export const DEFAULT_SIZE = "Default size";
export const DRAG_PICTURE = "Drag the picture to move it.";
export const ZONE_APPROVAL = "Zone approval · ";
export const COMPLETE = "Complete";
export const IN_REVIEW = "In review";
export const REVIEW_FLAGS = [
  ["revamped", "Revamped"],
  ["bosses", "Boss battles configured"],
  ["loot", "Loot reviewed"],
  ["playtested", "Playtested"],
] as const;
export const HIDE_SELECTED = "Hide selected";
export const RESTORE_SELECTED = "Restore selected";
export const EDITOR_SURFACE = "Shared world map layout";
