// A walking route pasted from a game alias ("n*e*open north*n") becomes the client's
// command list ("n;e;open north;n") when every piece is a step of a walk.

const SHORT_DIRECTIONS = new Set(["n", "e", "s", "w", "u", "d", "ne", "se", "sw", "nw"]);
const FULL_DIRECTIONS = new Set(["north", "east", "south", "west", "up", "down", "northeast", "southeast", "southwest", "northwest"]);

function isStep(piece: string): boolean {
  if (SHORT_DIRECTIONS.has(piece)) return true;
  const door = /^open (\S+)$/.exec(piece);
  return door !== null && FULL_DIRECTIONS.has(door[1]!);
}

/** The command list for a pasted game-alias route, or null when the text is not one. */
export function routeFromGameAlias(text: string): string | null {
  const pieces = text
    .toLowerCase()
    .split("*")
    .map((p) => p.trim());
  if (pieces.length < 2 || !pieces.every(isStep)) return null;
  return pieces.join(";");
}
