// The words of the Autopilot tab of the Profiles window.

export const AUTOPILOT_HINT =
  "While you’re fighting with Auto on, the first enabled rule that passes runs. Put emergency heals or rescues above your usual attack.";

export const GROUPS_TITLE = "Autopilot groups";
export const GROUPS_HINT =
  "Name a group on any rule below, then select it for a character. Each character can run one named group alongside their ungrouped rules.";
export const UNGROUPED_ONLY = "Ungrouped rules only";
export const AUTO_IS_ON = "Auto is on";
export const AUTO_IS_OFF = "Auto is off";
export const GROUPS_COMMAND_HINT_BEFORE = "You can also type ";
export const GROUPS_COMMAND_BURST = "#Bard #autogroup Burst";
export const GROUPS_COMMAND_HINT_MIDDLE = " to switch a character’s group, or ";
export const GROUPS_COMMAND_OFF = "#Bard #autogroup off";
export const GROUPS_COMMAND_HINT_AFTER = " to go back to its ungrouped rules.";
export const characterLabel = (name: string, game: string) => `${name} · ${game}`;

export const WALKTHROUGH_TITLE = "Bard and Mage group walkthrough";
export const WALKTHROUGH = [
  "1. Give a Bard’s burst songs the group Burst and its steady songs the group Steady; leave its emergency rules ungrouped.",
  "2. Give a Mage’s area spells the group Ice and its single-target spells no group.",
  "3. Select a group for each character above, or type #autogroup with the group’s name in that character’s window. Ungrouped rules keep running in every group.",
];
export const EXAMPLES_TITLE = "Healing, rescue and targeting examples";
export const EXAMPLES = [
  "cast 'heal' $matched when someone in my group here is below 50% health: heals the most hurt member below 50%.",
  "cast 'heal' $matched;#wait 2.7s;cast 'heal' $weakestOther: heals two members; the second heal is left out when nobody else is hurt.",
  "rescue $attacked when I am the designated group tank: rescues the most hurt player an enemy is attacking.",
  "mendingpalm $tank: aims at the group’s tank, or at you when the group has none.",
];

export const SHOW_RULES = "Show rules";
export const ALL_GROUPS = "All groups";
export const UNGROUPED = "Ungrouped";

export const SHOW_ALL_CLASSES = " Show conditions for all classes";
export const showingClasses = (classes: readonly string[]) => `Showing conditions and techniques for ${classes.join(", ")}.`;
export const SHOWING_ALL = "Showing every class's conditions.";
export const SAVED_STAY = " Saved conditions stay editable.";
export const SAVED_MARK = " (saved)";
export const legacyShadowLabel = (value: string) => `${value}% · Choose a Shadow Points count to replace this saved condition.`;

export const PHANTOM_HINT =
  "Ninja: Phantom Clone lasts a short while; the recipe below keeps it up by casting it whenever the effect is missing.";
export const MAGE_SCHOOL = "Mage school";
export const MAGE_SCHOOLS: readonly [string, string][] = [
  ["auto", "Auto · follow manual attunement"],
  ["arcane", "Arcane"],
  ["ice", "Ice"],
  ["fire", "Fire"],
  ["lightning", "Lightning"],
];
export const MAGE_SCHOOL_HINT = "Choosing a school lets the rotation cast its starter spell to switch attunement.";

export interface RecipeText {
  id: string;
  label: string;
  hint: string;
  classes: readonly string[];
}
export const RECIPES: readonly RecipeText[] = [
  {
    id: "merciful-judgment",
    label: "Add Merciful Judgment rule",
    hint: "Casts Merciful Judgment when it is ready and your mana is above half.",
    classes: ["Cleric"],
  },
  {
    id: "envenom",
    label: "Maintain Envenom",
    hint: "Envenoms your weapon again when its poison has worn off.",
    classes: ["Thief"],
  },
  {
    id: "rescue",
    label: "Rescue attacked party member",
    hint: "While you are the group’s tank, rescues a player an enemy is attacking.",
    classes: ["Warrior", "Paladin", "Antipaladin", "Monk", "Druid"],
  },
  {
    id: "phantom-clone",
    label: "Add Phantom Clone rule",
    hint: "Keeps a Phantom Clone up from level 27 while you have 40 Shadow Points.",
    classes: ["Ninja"],
  },
];
export const RECIPES_HINT = "Recipes start off: review and enable them. Put emergency actions above your usual attack.";

export const RULE_ENABLED = "Use this rule";
export const SEND = "send";
export const COMMAND_LABEL = "Command";
export const INSERT_TARGET = "Insert target…";
export const TARGETS: readonly [string, string][] = [
  ["$matched", "Who matched the health check"],
  ["$weakestOther", "Weakest other injured member"],
  ["$weakest", "Weakest group member"],
  ["$tank", "Designated tank"],
  ["$attacked", "Party player under attack"],
];
export const THEN_WAIT = "then wait";
export const SECONDS_LABEL = "Seconds to wait";
export const SECONDS = "s";
export const MOVE_UP = "Move up";
export const MOVE_DOWN = "Move down";
export const DELETE_RULE = "Delete this rule";
export const GROUP_FIELD = "Group";
export const GROUP_PLACEHOLDER = "Ungrouped";
export const GROUP_OFF_RESERVED = "Choose another name. “Off” is reserved for leaving a group.";
export const ALWAYS = "Always, while fighting.";
export const CONDITION_KIND = "Condition";
export const CONDITION_VALUE = "Value";
export const YES = "yes";
export const REMOVE_CONDITION = "Remove this condition";
export const ADD_CONDITION = "Add a condition";
export const NEW_RULE = "New rule";
export const PAUSE_BELOW = "Do not execute if my health is under";
export const PERCENT = "%";
