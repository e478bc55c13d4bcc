// The tool windows' fixed texts.

export const CLOSE = "Close";
