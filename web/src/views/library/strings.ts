// The Library window's fixed texts (the core composes the rows, details and status line).

export const LIBRARY_TITLE = "Library";
export const LIBRARY_TABS = ["Items", "Creatures"] as const;
export type LibraryWindowTab = (typeof LIBRARY_TABS)[number];
export const searchLabel = (tab: LibraryWindowTab) => `Search ${tab.toLowerCase()} by name`;
export const REFRESH_LIBRARY = "Refresh Library";
export const CLOSE_LIBRARY = "Close";
export const BACK = "back";
export const SHOW_ON_MAP = "Show on map";
export const ANY = "Any";
export const FILTERS = "Filters";
export const SLOT = "Slot";
export const TYPE = "Type";
export const MAX_LEVEL = "Maximum level";
export const MIN_LEVEL = "Minimum level";
export const CLASS = "Class";
export const STAT = "Stat";
export const ZONE = "Zone";
export const PICK_AN_ENTRY = "Choose an entry to see its details.";
