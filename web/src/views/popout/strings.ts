// Player-facing texts of the pop-out windows.

export const WAITING_FOR_MAIN = "Waiting for the main window…";
export const CHARACTER_WINDOW_CLOSED = "That character's window was closed.";
export const POPUP_BLOCKED = "Your browser blocked the extra window. Allow pop-ups for this site, or keep using the docked panel.";
export const POPUP_FAILED = "The extra window could not be opened. Keep using the docked panel.";
export const CANNOT_EDIT_MAP = "This connection cannot edit the shared map.";
export const WINDOW_UNAVAILABLE = "The character window is unavailable.";
export const MAP_WALK_CANCELLED = "Map walk cancelled: the character moved or disconnected. Choose the destination again.";
export const mapWalkFailed = (error: string) => `Could not start the map walk: ${error}`;
export const MAP_NO_ANSWER = "The main window did not answer the map request.";
export const CONNECTION_GONE = "The character connection is no longer available.";
export const NO_GAME_WINDOW = "Could not reach the game window.";
export const ALIAS_NOT_CONFIRMED = "Could not confirm the alias was saved.";
export const GAME_WINDOW_CLOSED = "The game window closed.";
export const NOTHING_HERE = "This window has nothing to show.";

/** The page title of a pop-out: the view's (or character's) name and the game's. */
export function popoutTitle(name: string, gameName: string): string {
  return `${name} · ${gameName}`;
}

/** A Tools menu entry that brings a pop-out to the front. */
export function popoutMenuLabel(kind: string, name?: string): string {
  switch (kind) {
    case "chat":
      return "Chat";
    case "frames":
      return "Frames";
    case "guide":
      return "Guide";
    case "map":
      return "Map";
    case "room-map":
      return "Room map";
    case "operations":
      return "Server deployment";
    default:
      return `${name ?? "Character"} window`;
  }
}
