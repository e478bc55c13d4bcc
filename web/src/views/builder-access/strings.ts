// The builder access dialog's and builder travel's texts.

export const BUILDER_ACCESS = "Builder access";
export const NOT_GATED = "Builder access requires a connected direct engine session at level 39 or higher.";
export const CHARACTER = "Character";
export const RELOAD = "Reload the permission list";
export const LOADING = "Loading builder permissions…";
export const WORKING = "Saving the access change…";
export const CLOSE = "Close";
export const COLUMNS = ["Player", "Scope", "Type", "Grantor", "Granted at"] as const;
export const UNKNOWN = "unknown";
export const CHANGE = "Change";
export const CHANGE_LABELS = { grant: "Grant", revoke: "Revoke", owner: "Set zone owner" } as const;
export const PLAYER_NAME = "Player name";
export const OWNER_NAME_HINT = "A player name, or none to clear the owner.";
export const SCOPE = "Zone (or all)";
export const ZONE = "Zone";
export const APPLY = "Apply";
export const KNOWN_ZONES = "Zones";
export const TRAVEL_HERE = "Travel here";

/** "Granted at" in the player's local date and time; 0 means the engine did not record it. */
export function grantedAtText(seconds: number): string {
  return seconds > 0 ? new Date(seconds * 1000).toLocaleString() : UNKNOWN;
}
