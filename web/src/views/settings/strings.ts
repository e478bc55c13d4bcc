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
