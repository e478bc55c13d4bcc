// Texts more than one feature shows.

/** The game's own name, as the title bar and announcements say it. */
export const GAME_NAME = "Kestrel Moor";
