// The main window's fixed texts: top bar and Tools menu, engine feature bar, window grid,
// character chooser, save dialog, shared command line and screen-reader play.

import type { Target } from "../../core/events";
import { MAX_WINDOWS } from "./windows";

// Top bar
export const TARGET_LABELS: Record<Target, string> = {
  telnet: "Local Telnet compatibility",
  direct: "Live Game",
  development: "Dev/Test",
};
export const TARGET_TITLE = "For new connections; connected characters keep their current game";
export const TARGET_SELECT_LABEL = "Game for new connections";
export const COMFORTABLE_LIMIT = " · three is the comfortable limit";
export const CONNECT_CHARACTER = "Connect character";
export const STOP_SCRIPTS = "Stop scripts";
export const STOP_AUTOPILOT = "Stop autopilot";
export const STOP_AUTOPILOT_TITLE = "Switch the autopilot off in every window (Ctrl+.)";
export const versionText = (version: string) => `v${version}`;
/** "2 of 4 character windows". */
export const windowCountText = (count: number) => `${count} of ${MAX_WINDOWS} character windows`;

/** The tools the bar opens, by the names it shows; each falls back to onUnavailable while it has no opener. */
export type ToolName = typeof MAP | typeof LIBRARY | typeof ACCOUNT | typeof PROFILES | typeof SETTINGS | typeof GUIDE;
export const MAP = "Map";
export const LIBRARY = "Library";
export const ACCOUNT = "Account";
export const PROFILES = "Profiles";
export const SETTINGS = "Settings";
export const GUIDE = "Guide";
export const TOOLS = "Tools";
export const unavailableText = (name: ToolName) => `${name} is not available yet.`;
export const QUIT_IN_BROWSER = "Close this browser tab to quit.";

// Engine feature bar
export const FEATURES_MIGRATING = "Some engine features are still being migrated.";
/** What each status that is not "implemented" reads as. */
export const FEATURE_STATUS_TEXT: Record<string, string> = {
  "not-ported": "not yet ported",
  partial: "partially ported",
};

// Window grid
export const EMPTY_TITLE = "No characters connected";
export const EMPTY_TEXT = "Add up to four. The first one is the master window; the rest are followers.";
export const EMPTY_BUTTON = "Add or connect character";
export const ALL_POPPED_OUT = "Every character is in its own window.";
export const RESIZE_COLUMNS = "Resize the columns";
export const RESIZE_ROWS = "Resize the rows";

// Screen-reader play
export const playingAs = (name: string) => `Playing as ${name}`;
export const playAs = (name: string) => `Play as ${name}`;

// Character chooser
export const CHOOSER_HINT_DESKTOP =
  "Choose a saved name, or decide whether a new character should offer to save its details after login. Use ↑/↓ and Enter.";
export const CHOOSER_HINT_BROWSER =
  "Choose a saved name or connect another character. You enter the password each time; the web client remembers names only.";
export const FORGET_TEXT =
  "Remove this name from the character menu and delete its saved passwords for the Live Game, Dev/Test and Telnet connections on this computer?";
export const ADD_CHARACTER = "Add character";
export const ANOTHER_CHARACTER = "Another character";
export const SAVED_CHARACTERS = "Saved characters";
export const CONNECT_UPDATE_PASSWORD = "Connect and update password";
export const CONNECT_SAVE_PASSWORD = "Connect and save password";
export const FORGET = "Forget";
export const forgetName = (name: string) => `Forget ${name}`;
export const forgetQuestion = (name: string) => `Forget ${name}?`;
export const NEW_CHARACTER = "New character";
export const NEW_CHARACTER_SAVE = "New character with save option";
export const CONNECT_REMEMBER_NAME = "Connect and remember name";
export const CANCEL = "Cancel";

// Save dialog
export const rememberQuestion = (name: string) => `Remember ${name}?`;
export const SAVE_TEXT_DESKTOP =
  "Save this name for the Add character menu? Saving a password is optional and uses this computer’s secure credential store, not settings or backups.";
export const SAVE_TEXT_BROWSER = "Remember this name in this browser’s character menu? Your password is never saved.";
export const SAVE_NOTE_BROWSER = "Password saving is available in the desktop app only.";
export const PASSWORD_LABEL = "Enter the password again to save it";
export const SAVE_PASSWORD_FAILED = "Could not save the password. You can save the name alone instead.";
export const SAVE_NAME = "Save name";
export const SAVE_NAME_PASSWORD = "Save name and password";
export const NOT_NOW = "Not now";

// Shared command line
export const SEND_TO_LABEL = "Send to";
export const SELECTED_WINDOW = "Selected window";
export const EVERYONE_IN_GAME = "Everyone in selected game";
export const COMMAND_PLACEHOLDER = "Command";
export const EVERYONE_PLACEHOLDER = "Command for everyone in selected game";
