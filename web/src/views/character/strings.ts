// The character window's fixed texts: header, status line, live state, class vitals,
// profile row, command box, disconnect card and linked play.

// Header
export const GAME_LABEL_TITLE = "This character's connected game";
export const MAKE_MASTER = "Make this the master window";
export const CLOSE_WINDOW = "Close this window";
export const READ_STATUS = "Read status";
export const MASTER = "Master";
export const FOLLOWER = "Follower";
export const CONNECT = "Connect";
export const DISCONNECT = "Disconnect";
export const commandPlaceholder = (name: string) => `Command for ${name}`;
export const POP_OUT = "Pop out";
export const POP_OUT_TITLE = "Open this character in a window of its own";
export const SMALLER_TEXT = "A−";
export const LARGER_TEXT = "A+";
export const SMALLER_TEXT_LABEL = "Smaller text";
export const LARGER_TEXT_LABEL = "Larger text";

// Status line
export const CONNECTING = "Connecting…";
export const NOT_CONNECTED = "Not connected. Press Enter to connect.";
/** A reason as a sentence: a full stop is added unless it already ends one. */
const asSentence = (reason: string) => {
  const text = reason.trim();
  return /[.!?]$/.test(text) ? text : `${text}.`;
};
export const notConnectedReconnect = (reason: string) =>
  reason
    ? `Not connected: ${asSentence(reason)} Press Enter in the command line to reconnect.`
    : "Not connected. Press Enter in the command line to reconnect.";

// Live state and class vitals
export const HEALTH = "Health";
export const MOVEMENT = "Movement";
export const levelText = (level: number) => `level ${level}`;
export const MANA = "Mana";
export const SHADOW_POINTS = "Shadow points";
export const KI = "Ki";
export const WAND = "Wand";
export const CHANNEL = "Channel";
export const pipsText = (label: string, value: number, max: number) => `${label} ${value} of ${max}`;
export const channelText = (rounds: number) => `${CHANNEL} ${rounds}`;

// Profile row
export const CLASS_TAG_TITLE = "This window's class, read from the character";
export const PROFILE_LABEL = "Profile";
export const NO_PROFILE = "No profile";
/** After the profile a character's class gives it, in the profile selector. */
export const FROM_CLASS = " (from class)";
export const AUTO_OFF = "Auto OFF";
export const AUTO_ON = "Auto ON";
export const AUTO_TITLE = "Autopilot: while this character is fighting, send its profile's first rule that applies";
export const AUTO_TITLE_NO_RULES = "Autopilot: this window's profile has no rules switched on yet (Profiles, Autopilot tab)";

// Command box
export const PASSWORD_PLACEHOLDER = "Password";
export const RECENT_COMMANDS = "Recent commands";
export const NO_RECENT_COMMANDS = "No commands yet";

// Disconnect card
export const OFFLINE_REASON = "This character is offline.";
export const DISCONNECT_HINT = "Enter reconnects · ↑/↓ chooses an action";
export const connectionLost = (name: string) => `Connection lost · ${name}`;
export const RECONNECT = "Reconnect";
export const ANOTHER_CHARACTER = "Another character";
export const OFFLINE = "Offline";
export const CLOSE_CHARACTER = "Close character";
export const quitProduct = (productName: string) => `Quit ${productName}`;

// Linked play
export const TYPE_AS_LABEL = "Type as";
export const TYPE_AS_TITLE = "Session link: the character this window shows and types as";
