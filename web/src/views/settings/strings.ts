// The Settings window's fixed texts.

export const SETTINGS = "Settings";
export const versionText = (version: string) => `version ${version}`;
export const TYPING = "Typing";
export const WINDOWS = "Windows";
export const ACCESSIBILITY = "Accessibility";
export const SEPARATOR_LABEL = "Command stacking character";
export const DONE = "Done";

export const HISTORY_BUTTON = "Recent commands button beside the command line";
export const COPY_ON_SELECT = "Copy game text as soon as it is selected";
export const SCREEN_READER = "Use screen reader play mode";
export const KEEP_INPUT = { label: "After sending a command", off: "Clear the input line", on: "Keep it, selected" };
export const FOLLOWERS_SHOW_ALL = {
  label: "Follower windows",
  off: "Leave room descriptions to the master",
  on: "Show everything",
};

export const WHERE_YOU_TYPE = "Where you type";
export const IN_EACH_WINDOW = "In each character window";
export const ONE_SHARED_LINE = "One shared command line";

export const MUSIC_AND_SOUNDS = "Music & sounds";
export const musicTitle = (name: string) => `Music · ${name} (master)`;
export const soundsTitle = (name: string) => `Game sounds · ${name}`;
export const PLAY_MUSIC = "Play game music";
export const MUSIC_VOLUME = "Music volume";
export const PREVIEW_TRACK = "Preview track";
export const PLAY_SAMPLE = "Play sample";
export const LIST_TRACKS = "List tracks in game";
export const NO_MUSIC = "Connect your master character to a game that supports MUSIC to change the soundtrack.";
export const PLAY_SOUNDS = "Play game sounds";
export const SOUND_VOLUME = "Sound volume";
export const PREVIEW = "Preview";
export const NO_SOUNDS = "Connect a character to a game that supports SOUNDS to change their alerts.";
/** The game's alert kinds and their labels, in the order shown. */
export const ALERT_KINDS: ReadonlyArray<{ kind: string; label: string }> = [
  { kind: "level", label: "Level gained" },
  { kind: "fade", label: "Spell fading" },
  { kind: "lowhp", label: "Low health" },
  { kind: "hit", label: "Successful hit" },
];
export const percent = (value: number) => `${value}%`;

export const ALERT_VOLUME = "Alert volume";
export const PREVIEW_TELL = "Preview tell sound";
export const PREVIEW_LOW_HEALTH = "Preview low-health sound";

export const DISPLAY = "Display";
export const OVERLAY_ENABLED = "Show movable party and target frames over the master character";
export const OVERLAY_SCROLLING = "Scrolling combat numbers";
export const OVERLAY_OPACITY = "Frame background opacity";
export const OVERLAY_LARGE_HIT = "Emphasize amounts at least";
export const OVERLAY_RESET = "Reset overlay positions";

/** The sections in tab order: their keys and tab labels. */
export const SECTIONS = [
  { key: "general", label: "General" },
  { key: "audio", label: "Music & sounds" },
  { key: "display", label: "Display" },
  { key: "accessibility", label: "Accessibility" },
  { key: "windows", label: "Windows" },
  { key: "frames", label: "Frame settings" },
  { key: "automation", label: "Automation" },
  { key: "sync", label: "Account sync & backup" },
  { key: "builder", label: "Builder" },
  { key: "about", label: "What's new" },
] as const;
export type SettingsSection = (typeof SECTIONS)[number]["key"];
export const SECTIONS_LABEL = "Settings sections";

export const UPDATES = "Updates";
export const thisVersion = (version: string) => `This is version ${version}.`;
export const CHECK_FOR_UPDATES = "Check for updates";
export const CHECKING = "Checking…";
export const NEWEST_VERSION = "You have the newest version.";
export const versionAvailable = (version: string) => `Version ${version} is available.`;
export const UPDATE_RESTARTS = "Updating restarts the client, so finish what you are doing first.";
export const UPDATE_AND_RESTART = "Update and restart";
export const UPDATING = "Updating…";
export const couldNot = (installing: boolean, error: string) =>
  `Couldn't ${installing ? "install the update" : "check for updates"}: ${error}`;
export const BROWSER_CLIENT = "Browser client";
export const browserNote = (version: string) =>
  `This is version ${version}. New versions load when you refresh the page. Refreshing disconnects your character windows, so finish and save in game first.`;

export const FLASH_OVER_TIME = "Flash active damage- and heal-over-time numbers";
export const GAME_TEXT_SIZE = "Game text size";
export const FONT_SIZES = [11, 12, 12.5, 13, 14, 15, 16, 18, 20, 22, 24, 26, 28, 32] as const;
export const pixels = (size: number) => `${size} px`;
export const THEME = "Theme";
export const THEMES = [
  { value: "system", label: "Match the system" },
  { value: "dark", label: "Dark" },
  { value: "light", label: "Light" },
  { value: "forgebound", label: "Forgebound" },
  { value: "gilded-parchment", label: "Gilded Parchment" },
] as const;
export const COMBAT_OVERLAY = "Combat overlay (experimental)";

export const QUIET_COMBAT = "Quieter combat speech";

export const LINKED_PLAY = "Play linked characters in one window";
export const NO_LINKABLE = "Log in characters to choose them here.";
export const LINKED_HINT = "Tick up to 4 characters. With none ticked, every window is linked.";
export const CHAT_INPUT = "Show a typing line under the chat panel";
export const CHANNELS_IN_MUD = "Also show communications in normal MUD text";
export const POPOUTS_ON_TOP = { label: "Pop-out windows", on: "Stay on top of other windows", off: "Behave like ordinary windows" };

export const TRIGGER_NOTES = "Show which trigger sent a command";
export const AUTOPILOT_IDLE = "Hold when nobody has typed for";
export const IDLE_CHOICES = [
  { value: 2, label: "2 minutes" },
  { value: 5, label: "5 minutes" },
  { value: 10, label: "10 minutes" },
  { value: 20, label: "20 minutes" },
  { value: 30, label: "30 minutes" },
  { value: 0, label: "Never hold" },
] as const;

export const BUILD_MODE = "Build mode: click a room title, a mob or an object in the game text to edit it";
export const VERSION_HISTORY = "Version history";
