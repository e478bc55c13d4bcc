// The output pane's fixed texts.

/** The pane's accessible name unless it is given another. */
export const GAME_TEXT = "Game text";
export const LINK_FAILURE = "Could not open the default browser. You can copy this link:";
export const JUMP_TO_LATEST = "Jump to latest";
export const DISMISS = "Dismiss";
