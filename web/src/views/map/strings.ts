// The map window's, the world and zone views' and the zone library's fixed texts.

export const MAP_TITLE = "Map";
export const WORLD = "World";
export const ZONE = "Zone";
export const ZONE_LIST = "Zone";
export const MAP_TOOLS = "Map tools";
export const READ_WITHOUT_CHARACTER = "Read without a character";
export const CHARACTER_CHOICE = "Character";
export const FOLLOW_CHARACTER = "Follow character";
export const SHOW_HIDDEN = "Show hidden codex items";
export const backTo = (name: string) => `Back to ${name}`;
export const REFRESH_MAP = "Refresh map";
export const CLOSE_MAP = "Close";

export const POP_OUT = "Pop out";
export const LOADING_MAP = "Loading the map from the game…";
export const mapLoadFailed = (error: string) => `The map could not be loaded: ${error.replace(/\.$/, "")}.`;
export const LAYING_OUT = "Laying out the world…";
export const worldDrawFailed = (error: string) => `The world view could not be drawn: ${error.replace(/\.$/, "")}.`;

// World view
export const WHOLE_WORLD = "Whole world";
export const ZOOM_IN = "Zoom in";
export const ZOOM_OUT = "Zoom out";
export const WORLD_CANVAS_LABEL = "World map: arrow keys pan, + and − zoom, Enter opens the selected zone";
export const CARD_HINT = "Click to select · Double-click to open";
export const YOU_ARE_HERE = "You are here";
export const roomsChip = (n: number) => `${n} rooms`;
export const NOT_ON_FOOT = "Not reachable on foot";
export const HIDDEN_FROM_MAP = "Hidden from world map";
export const BOSSES = "Bosses";
export const FORGED_LOOT = "Forged loot";
export const BAND_NAMES: Record<string, string> = {
  town: "Town",
  newbie: "Newbie 1–9",
  mid: "Mid 10–20",
  upper: "Upper 21–30",
  high: "High 31+",
  none: "No mob difficulty",
};
export const BAND_ORDER = ["town", "newbie", "mid", "upper", "high", "none"] as const;
export const LEGEND_YOU = "You";
export const LEGEND_ROUTE = "Walking route between zones";
export const LEGEND_ISOLATED = "Isolated zones are identified in their cards";
export const LEGEND = "Legend";

// Zone view
export const ZOOM_TO_WORLD = "Zoom out to the world";
export const FIT_FLOOR = "Fit floor";
export const MAIN_LEVEL = "Main level";
export const DOWN_ONE = "Down one level";
export const UP_ONE = "Up one level";
export const FLOOR_CHOICE = "Floor";
export const ZONE_LEGEND = [
  "Deathtrap",
  "One-way: red half has no return",
  "Door location",
  "▲ / ▼ Stairs · short links leave this floor",
  "Door states update only in the selected character’s current room: □ open, ▮ closed, × locked. Other doors are static export markers.",
];

// Room details
export const PICK_A_ROOM = "Click a room to see it and a safe walking route.";
export const DEATHTRAP_BLOCKED = "⚠ Deathtrap. Walking into this room is blocked.";
export const WALK_NOTE = "Closed doors on the way are opened. The walk stops at a locked door, or if something blocks the way.";
export const ALIAS_NAME = "Alias name";
export const SAVE_ALIAS = "Save as alias";
export const COPY_FOR_GAME = "Copy for game alias";
export const ALIAS_HINT =
  "The game alias uses * between commands. Both aliases open mapped doors and keep sending commands if blocked. Unlock locked doors first.";
export const COPY_FAILED = "Could not copy directions. Select and copy the text below.";
export const copiedText = (n: number, name: string) =>
  `Copied ${n} ${n === 1 ? "command" : "commands"}. Paste after alias ${name} in the game.`;
export const STOP_WALK = "Stop walking";

// Zone library
export const LIBRARY_TABS = ["Mobs", "Items", "Key Locations"] as const;
export type LibraryTab = (typeof LIBRARY_TABS)[number];
export const searchLabel = (tab: LibraryTab) => `Search ${tab} by name`;
export const PLACES_HINT = "Click a place to light it up on the map and see the walking route.";
export const BACK = "back";
export const NOT_IN_ZONE = "This linked entry has no listed source in the displayed zone.";
export const REFRESH_LIBRARY = "Refresh Library";
export const ZONE_LIBRARY = "Zone library";

// Mini map
export const MINI_LOADING = "Loading the map…";
export const miniFailed = (error: string) => `No map: ${error.replace(/\.$/, "")}.`;
export const FULL_MAP = "Full map";
export const HIDE = "Hide";
export const MINI_ZOOM_IN = "Larger map";
export const MINI_ZOOM_OUT = "Smaller map";
export const GO_TO = "Go to";

/** Walk results the main window shows: "<name>: <message>", never for an arrival or a stop. */
export function walkBanner(name: string, message: string): string | null {
  if (message === "" || message === "the walk was stopped") return null;
  return `${name}: ${message}`;
}
