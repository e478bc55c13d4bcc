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
