// The Profiles window's fixed texts. Hints that show commands mark them with backticks;
// the window sets those parts as code.

export const PROFILES = "Profiles";

// Tabs
export const TABS = ["Triggers", "Aliases", "Variables", "Requests", "Autopilot", "Keys", "Scripts"] as const;
export type TabName = (typeof TABS)[number];
/** The tabs that are not built yet, with their one line. */
export const LATER: Partial<Record<TabName, string>> = {
  Triggers: "Triggers come in a later version of the client.",
  Autopilot: "Autopilot rules come in a later version of the client.",
  Keys: "Key bindings come in a later version of the client.",
  Scripts: "Lua scripts come in a later version of the client.",
};

// Profile bar
export const PROFILE_LABEL = "Profile";
export const NAME_LABEL = "Name";
export const NEW = "New";
export const NEW_PROFILE_NAME = "New profile";
export const COPY = "Copy";
export const copyName = (name: string) => `${name} copy`;
export const EXPORT = "Export";
export const EXPORT_LABEL = "Export text";
export const COPY_TO_CLIPBOARD = "Copy to clipboard";
export const COPIED = "Copied.";
export const COPY_BY_HAND = "Select the text and copy it.";
export const EXPORT_HINT =
  "Copy this text and send it to another player. It holds this profile's triggers, aliases, requests and autopilot rules, and no passwords.";
export const IMPORT = "Import";
export const IMPORT_LABEL = "Profile to import";
export const IMPORT_HINT = "Paste a profile another player exported. It is added as a new profile; nothing of yours is replaced.";
export const ADD_THIS_PROFILE = "Add this profile";
/** Fills the import box from a file, such as one saved from an export. */
export const CHOOSE_FILE = "Choose a file…";
export const FILE_UNREADABLE = "That file could not be read.";
export const DELETE = "Delete…";
export const deleteQuestion = (name: string) => `Delete the ${name} profile?`;
export const DELETE_THIS_PROFILE = "Delete this profile";
export const CANCEL = "Cancel";
const count = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;
export const deleteText = (triggers: number, aliases: number, requests: number, rules: number) =>
  `Its ${count(triggers, "trigger", "triggers")}, ${count(aliases, "alias", "aliases")}, ${count(requests, "request", "requests")} and ` +
  `${count(rules, "autopilot rule", "autopilot rules")} are deleted with it. This cannot be undone; use Export first if you may want it back.`;
export const EVERYONE_TEXT = "Everyone runs in every window, alongside the window's own profile.";
export const GIVEN_TO = "Given automatically to:";
export const CLASSES = ["Magic User", "Cleric", "Thief", "Warrior", "Paladin", "AntiPaladin", "Ninja", "Monk", "Druid", "Bard"] as const;
export const EACH_WINDOW = "Each window's profile (Everyone always runs too):";
export const NO_PROFILE = "No profile";
export const FROM_ITS_CLASS = "from its class";
export const USE_ITS_CLASS = "Use its class";
export const characterProfileLabel = (name: string) => `${name}'s profile`;

// Group filter bar
export const SEARCH_ALIASES = "Search aliases";
export const GROUP_LABEL = "Group";
export const ALL_GROUPS = "All groups";
export const UNGROUPED = "Ungrouped";
export const PAUSED_MARK = " (paused)";
export const PAUSE_GROUP = "Pause group";
export const RESUME_GROUP = "Resume group";

// Aliases
export const ALIASES_HINT = "Enter one command per line or separate commands with ;. A command can call another alias.";
export const ALIAS_WORD = "Alias word";
export const ALIAS_WORD_PLACEHOLDER = "hh";
export const ALIAS_COMMANDS = "Commands";
export const ALIAS_COMMANDS_PLACEHOLDER = "cast 'heal' %1";
export const ALIAS_GROUP = "Group";
export const ALIAS_GROUP_PLACEHOLDER = "Optional group";
export const GROUP_PAUSED = "Group paused";
export const DELETE_ALIAS = "Delete this alias";
export const OTHERWISE = "Otherwise";
export const OPTIONAL = "(optional)";
export const NO_ALIASES_MATCH = "No aliases match this view.";
export const NEW_ALIAS = "New alias";

// Conditions
export const CONDITIONS = "Conditions";
export const conditionsTitle = (n: number) => (n > 0 ? `${CONDITIONS} (${n})` : CONDITIONS);
export const CONDITIONS_HINT = "All conditions must match. Choose a variable or enter a value to compare.";
export const CONDITION_LEFT = "First value";
export const CONDITION_LEFT_PLACEHOLDER = "${mana}";
export const CONDITION_COMPARISON = "Comparison";
export const CONDITION_RIGHT = "Second value";
export const CONDITION_RIGHT_PLACEHOLDER = "50";
export const REMOVE_CONDITION = "Remove this condition";
export const ADD_CONDITION = "Add condition";
/** The comparisons as the core stores them, and as the player reads them. */
export const COMPARISONS: ReadonlyArray<[string, string]> = [
  ["is", "is"],
  ["is-not", "is not"],
  ["below", "is below"],
  ["at-most", "is at most"],
  ["above", "is above"],
  ["at-least", "is at least"],
];

// Variables
export const VARIABLES_HINT = "Set starting values for this profile. A trigger can give a character its own value for the current login.";
export const VARIABLE_NAME = "Variable name";
export const VARIABLE_NAME_PLACEHOLDER = "target";
export const VARIABLE_VALUE = "Value";
export const VARIABLE_VALUE_PLACEHOLDER = "goblin";
export const NAME_IN_USE = "That name is already in use.";
export const variableReference = (name: string) => `\${var.${name}}`;
export const REMOVE_VARIABLE = "Remove this variable";
export const NEW_VARIABLE = "New variable";
export const LIVE_VARIABLES = "Live game variables";
/** The live game values a reference can read, with their labels. */
export const LIVE_NAMES: ReadonlyArray<[string, string]> = [
  ["name", "Character name"],
  ["class", "Class"],
  ["level", "Level"],
  ["remorts", "Remorts"],
  ["hp", "Health"],
  ["maxhp", "Maximum health"],
  ["hppct", "Health %"],
  ["mana", "Mana"],
  ["maxmana", "Maximum mana"],
  ["manapct", "Mana %"],
  ["move", "Movement"],
  ["maxmove", "Maximum movement"],
  ["movepct", "Movement %"],
  ["leader", "Party leader"],
  ["tank", "Party tank"],
  ["target", "Combat target"],
];
export const liveReference = (name: string) => `\${${name}}`;

// Requests
export const REQUESTS_HINT =
  "A request is something another window can ask a character with this profile to do. From any window type `#cleric heal` to have your " +
  "cleric heal the character you typed it from, or `#cleric heal Vex` for someone else. `#cleric` finds the window by class; a " +
  "character's name works too, and `#all` reaches every window. In the command, `$who` is the target and `$me` is whoever asked. " +
  "Anything that is not a request name is sent as typed: `#cleric stand`.";
export const REQUEST_NAME = "Request name";
export const REQUEST_NAME_PLACEHOLDER = "heal";
export const SENDS = "sends";
export const REQUEST_COMMAND = "Command";
export const REQUEST_COMMAND_PLACEHOLDER = "cast 'heal' $who";
export const DELETE_REQUEST = "Delete this request";
export const NEW_REQUEST = "New request";
