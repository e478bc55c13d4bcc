// What the screen-reader parts say: the announcement region's name, tells and the "Read
// status" sentences.

export const REGION_LABEL = "Game announcements";

/** A tell without the game's own line: who said what. */
export const tellText = (talker: string, text: string) => `${talker}: ${text}`;

export const STATUS_AGAIN = "Status again. ";
export const STATUS_BEFORE_GAME = "Room, exits and health are available after you enter the game.";
export const NO_EXITS = "No exits reported.";
export const exitsText = (exits: readonly string[]) => `Reported exits are ${exits.join(", ")}.`;
export const doorText = (exit: string, state: string) => `${exit} is ${state}`;
export const UNNAMED_ROOM = "Unnamed room";
export const NO_ROOM = "Room and exits are unavailable.";
export const healthText = (hp: number, max: number, current: boolean) =>
  `${current ? "Health is" : "Last reported health was"} ${hp} of ${max} hit points.`;
export const NO_HEALTH = "Health is unavailable.";
