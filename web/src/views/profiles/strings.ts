// The Profiles window's fixed texts. Hints that show commands mark them with backticks;
// the window sets those parts as code.

export const PROFILES = "Profiles";

// Tabs
export const TABS = ["Triggers", "Aliases", "Variables", "Requests", "Autopilot", "Keys", "Scripts"] as const;
export type TabName = (typeof TABS)[number];
/** The tabs that are not built yet, with their one line. */
export const LATER: Partial<Record<TabName, string>> = {};

// Scripts tab
export const SCRIPTS_HINT =
  "Scripts belong to this profile. Put a script in Everyone to share it across characters. Use `#script name` in an alias or key, or choose Run a saved Lua script in a trigger.";
export const NEW_SCRIPT = "New script";
export const stopAllScripts = (count: number) => `Stop all scripts (${count})`;
export const SCRIPT_NAME = "Name";
export const SCRIPT_NAME_IN_USE = "That script name is already in use in this profile.";
export const SCRIPT_NAME_RULE = "Start with a letter and use letters, digits, underscores or hyphens.";
export const SCRIPT_RENAMED = "Update calls that use the old name if you rename this script.";
export const LUA_CODE = "Lua code";
export const NEW_SCRIPT_CODE = 'echo("Hello, " .. name)';
export const SAVE_SCRIPT = "Save script";
export const SCRIPT_SAVED = "Saved.";
export const DELETE_SCRIPT = "Delete script";
export const deleteScriptQuestion = (name: string) => `Delete ${name}?`;
export const DELETE_SCRIPT_TEXT = "Calls to this script will need another script name.";
export const scriptCall = (name: string) => `#script ${name}`;
export const TEST_SCRIPT = "Test script";
export const TEST_HINT = "Runs the code in the editor with sample stats. Game commands appear below as a preview.";
export const TEST_ARGUMENTS = "Arguments";
export const TEST_LINE = "Matched line";
export const TEST_CAPTURE = "First capture";
export const STOP_TEST = "Stop test";
export const wouldSend = (command: string) => `Would send: ${command}`;
export const TEST_RUNNING = "Running test…";
export const TEST_STOPPED = "Test stopped.";
export const TEST_FINISHED = "Test finished.";
export const TEST_CHARACTER = "Test character";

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
export const SEARCH_TRIGGERS = "Search triggers";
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

// Triggers
export const TRIGGERS_HINT = "Choose what to watch, then what to do. Try a banner first to check that the trigger fires.";
export const TRIGGER_HELP = "Trigger examples and reference";
/** The help block's paragraphs; commands and patterns between backticks. */
export const TRIGGER_HELP_TEXT = [
  "Eat when hungry: a line of text appears that contains `You are hungry`, then Send a command `eat bread`.",
  "Heal whoever asks: a line of text appears that matches `* tells you, 'heal'`, then Send a command `cast 'heal' %1` as my Cleric.",
  "Keep sanctuary up: a buff fades, `sanctuary`, then Send a command `cast 'sanctuary'`, or Say to my group `%buff has faded on me`.",
  "In a pattern, `%1` to `%9` capture the text at their place: one word when the pattern ends there, otherwise everything up to what follows. Matching ignores case, except for regular expressions.",
  "In the steps, `%1` to `%9` are the captures and `%0` the whole matched text; `%name`, `%hp`, `%maxhp`, `%mana` and `%maxmana` are the triggering character's; `%buff` is the buff that faded, `%percent` the health that was crossed and `%talker` who sent a tell. `${var.target}` reads a variable and `${hp}` a live value.",
];
export const UNNAMED_TRIGGER = "Unnamed trigger";
export const TRIGGER_ENABLED = "Enabled";
export const GROUP_SEPARATOR = " · ";
export const GROUP_PAUSED_PREFIX = "Group paused · ";
export const WHEN_PREFIX = "When ";
export const EDIT = "Edit";
export const MOVE_TRIGGER_UP = "Move trigger up in execution order (All groups, no search)";
export const MOVE_TRIGGER_DOWN = "Move trigger down in execution order (All groups, no search)";
export const DELETE_TRIGGER = "Delete this trigger";
export const NO_TRIGGERS_MATCH = "No triggers match this view.";
export const NEW_TRIGGER = "New trigger";
export const RESTORE_TRIGGERS = "Bring back the built-in triggers";

// The trigger editor
export const TRIGGER_NAME = "Name this trigger";
export const DONE = "Done";
export const OPTIONAL_GROUP = "Optional group";
export const WHEN = "When";
export const EVENT_KINDS: ReadonlyArray<[string, string]> = [
  ["text", "a line of text appears"],
  ["buff-fades", "a buff fades"],
  ["health-below", "health drops below"],
  ["tell", "someone sends a tell"],
];
export const THAT = "that";
export const MATCH_LABEL = "Match";
/** The ways a pattern matches, as stored and as the player reads them. */
export const MATCHES: ReadonlyArray<[string, string]> = [
  ["contains", "contains"],
  ["starts", "starts with"],
  ["exact", "is exactly"],
  ["wildcard", "matches (use * for anything)"],
  ["regex", "matches regular expression"],
];
export const PATTERN_LABEL = "Pattern";
export const PATTERN_PLACEHOLDER = "You are hungry";
export const PICK_RECENT = "Pick from recent lines";
export const HIDE_LINES = "Hide lines";
export const BUFF_LABEL = "Buff";
export const BUFF_WATCHED = "any buff on my checklist";
export const BUFF_ANY = "any buff at all";
/** The buffs a trigger can watch besides those on the checklist. */
export const WATCHABLE_BUFFS = [
  "sanctuary",
  "armor",
  "bless",
  "stone skin",
  "inspire",
  "strength",
  "aid",
  "fly",
  "regenerate",
  "detect invisibility",
  "true sight",
  "sense life",
  "blur",
  "mirror image",
  "battle shout",
  "ki barrier",
  "aegis of dawn",
  "waterwalk",
  "invisible",
  "envenom",
  "phantom clone",
] as const;
export const HEALTH_LABEL = "Health threshold";
export const PERCENT = "percent";
export const ON = "on";
export const SCOPE_LABEL = "Characters watched";
export const SCOPE_ALL = "any of my characters";
export const MASTER_WINDOW = "the master window";
export const STOP_IN_BATTLE = " End all commands from this trigger if the character leaves battle";
export const STOP_IN_BATTLE_HINT =
  "Applies when the triggering character is already in battle. Leaving battle, moving rooms or reconnecting permanently cancels this run, " +
  "including #wait, Lua and commands sent through another character. A new fight cannot resume the cancelled commands. " +
  "Commands already sent to the game cannot be recalled.";
export const RECENT_WINDOW = "Window";
export const windowChoice = (name: string) => `${name}'s window`;
export const NO_RECENT_LINES = "No lines yet. Play a little, then come back.";
export const wordPickerText = (slot: number) => `Click a word that changes from line to line to make it %${slot}:`;
export const CAPTURE_HINT =
  "A %1 to %9 captures the text at its place: one word at the end of the pattern, otherwise everything up to what follows. Use the same %1 in the steps.";
export const WILDCARD_HINT = " A * matches anything and is numbered the same way.";
export const DO = "Do";
export const STEP_LABEL = "Step";
/** The kinds of step, as stored and as the player reads them. */
export const STEP_TYPES: ReadonlyArray<[string, string]> = [
  ["send", "Send a command"],
  ["gsay", "Say to my group"],
  ["set-variable", "Set a variable"],
  ["sound", "Play a sound"],
  ["banner", "Show a banner"],
  ["highlight", "Highlight the line"],
  ["wait", "Wait before the next step"],
  ["script", "Run a saved Lua script"],
  ["lua", "Run Lua (advanced)"],
];
export const STEP_COMMAND = "Command";
export const STEP_COMMAND_PLACEHOLDER = "cast 'heal' %1";
export const AS = "as";
export const ACTOR_LABEL = "Character";
export const STEP_VARIABLE_PLACEHOLDER = "target";
export const STEP_VALUE_PLACEHOLDER = "%1";
export const GSAY_LABEL = "Group message";
export const GSAY_PLACEHOLDER = "%buff has faded on me";
export const BANNER_LABEL = "Banner text";
export const BANNER_PLACEHOLDER = "%name needs sanctuary";
export const SOUND_LABEL = "Sound";
export const SOUNDS: ReadonlyArray<[string, string]> = [
  ["ding", "Ding"],
  ["alarm", "Alarm"],
  ["chime", "Chime"],
  ["urgent", "Urgent health"],
  ["forge", "Forged find"],
];
export const COLOUR_LABEL = "Colour";
/** The highlight colours: label and the colour stored on the line. */
export const HIGHLIGHT_COLOURS: ReadonlyArray<[string, string]> = [
  ["Red", "rgba(220,60,50,.30)"],
  ["Yellow", "rgba(230,190,40,.30)"],
  ["Green", "rgba(70,170,80,.30)"],
  ["Blue", "rgba(70,130,230,.30)"],
  ["Purple", "rgba(160,90,210,.30)"],
];
export const WAIT_LABEL = "Milliseconds";
export const waitText = (seconds: string) => `milliseconds (${seconds} s), then carry on`;
export const SCRIPT_LABEL = "Script";
export const CHOOSE_SCRIPT = "Choose a script";
export const unavailableScript = (name: string) => `${name} (unavailable)`;
export const SCRIPT_ARGS_LABEL = "Arguments";
export const SCRIPT_ARGS_PLACEHOLDER = "Optional arguments, e.g. %1";
export const NO_SCRIPTS = "Add a named script under Profiles → Scripts.";
export const LUA_LABEL = "Lua code";
export const SAME_CHARACTER = "the same character";
export const SELECTED_WINDOW = "the selected window";
export const myClass = (name: string) => `my ${name}`;
export const ADD_STEP_AFTER = "Add a step after this step";
export const MOVE_STEP_UP = "Move step up";
export const MOVE_STEP_DOWN = "Move step down";
export const REMOVE_STEP = "Remove this step";
export const ADD_STEP = "Add a step";
export const SHOW_ADVANCED = " Show advanced options (regular expressions, Lua)";
export const LUA_HELP =
  "A Lua step runs its code in a sandbox for at most 5 seconds. `send(\"cast 'heal' \" .. name)` sends a command as the triggering character " +
  'and `echo("text")` shows text; `matches[1]` is the first captured value, `line` the matched text, `name` the character and ' +
  "`values.hp` its health. A saved script runs with `#script name` from any command.";
export const STEPS_HINT =
  "Steps run top to bottom. Add a Wait step to pause between them. Use %name for the character who triggered the rule and %1 for the first captured value.";

// Keys
export const KEYS_HINT =
  "Keys are shared by every profile. A key sends a command without typing it. Function keys, the number pad, and any key held with Ctrl " +
  "(Cmd on a Mac) or Alt can be used; plain letters stay for typing. Use `;` between commands, or use `#script name` to run Lua.";
export const KEY_LABEL = "Key";
export const KEY_EMPTY = "Click, then press a key";
export const KEY_ARMED = "Press a key (F-key, numpad, or with Ctrl/Alt)…";
export const keyKeptForTyping = (key: string) =>
  `${key} stays for typing. Press an F-key or a number-pad key, or hold Ctrl or Alt with the key.`;
export const KEY_RESERVED = "Ctrl+. switches autopilot off. Choose another key.";
export const KEY_COMMAND = "Command";
export const KEY_COMMAND_PLACEHOLDER = "flee";
export const DELETE_KEY = "Delete this key";
export const NEW_KEY = "New key";
