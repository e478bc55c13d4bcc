// The frame-settings editor's fixed texts. The choices' labels (buttons, frames, actors)
// come from the core with the choices themselves.

export const FRAME_SETTINGS = "Frame settings";
export const GEAR_TITLE = "Frame settings: buff checklist, buff clicks, click rules and pets";

export const GENERAL_FRAME_OPTIONS = "General frame options";
export const PANEL_SWITCHES = [
  { panel: "map", field: "miniMap", label: "Map" },
  { panel: "party", field: "partyVisible", label: "Party frame" },
  { panel: "room", field: "roomVisible", label: "In the room" },
  { panel: "meters", field: "metersVisible", label: "Meters" },
] as const;
export const PANEL_SWITCHES_HINT = "The same as the Map, Party, Room and Meters buttons above the frames.";

export const ROOM_FRAME_OPTIONS = "In the room frame options";
export const ROOM_SWITCHES = [
  { field: "showRoomCompanions", label: "Show paladin, antipaladin and druid companions in the room frame" },
  { field: "showOtherPets", label: "Show other players' charmed pets in the room frame" },
  { field: "hideFriendlyPets", label: "Hide my and my group's charmed pets from the room frame" },
] as const;

export const PARTY_FRAME_OPTIONS = "Party frame options";
export const PARTY_SWITCHES = [
  { field: "showCompanions", label: "Show paladin, antipaladin and druid companions in the party frame" },
  { field: "showGuardians", label: "Show paladin, antipaladin and druid companions in the buff bar" },
  { field: "showGroupPets", label: "Show other grouped players' charmed pets in the party frame" },
] as const;
export const SHOW = "Show";
export const BUFF_SHOW = [
  { value: "missing", label: "Only what is missing (red)" },
  { value: "all", label: "Every watched buff: green when active, red when missing" },
] as const;

export const BUFF_LISTS = [
  {
    list: "everyone",
    title: "Buffs everyone should have",
    hint: "A group member missing one of these shows it in red. Sanctuary also counts Stillwater Veil and Stone Body.",
  },
  {
    list: "tank",
    title: "Extra buffs for the tank",
    hint: "Checked only on the group's tank (set in game with the group tank command).",
  },
] as const;
export const ANOTHER_BUFF = "Another spell or skill, as the game names it";
export const ADD = "Add";

export const CLICKING_MISSING_BUFF = "Clicking a missing buff";
export const BUFF_CLICKS_HINT =
  "Click a red buff on a party member to have one of your characters cast it on them. %t stands for the member's name.";
export const WHEN_I = "When I";
export const A_MISSING = "a missing";
export const HAVE = "have";
export const SEND = "send";
export const BUFF_COMMAND_PLACEHOLDER = "cast 'bless' %t";
export const MOVE_UP = "Move up";
export const MOVE_DOWN = "Move down";
export const REMOVE_RULE = "Remove this rule";
export const ADD_BUFF_RULE = "Add a buff rule";

export const CLICK_RULES = "Click rules";
export const CLICK_RULES_HINT =
  "Click a name in the party or enemy frame with these keys held to send the commands; %t stands for the clicked name. Put one command per line, and a line #wait 300 to pause 300 ms.";
export const FRAME = "Frame";
export const MOUSE_BUTTON = "Mouse button";
export const ACTOR = "Who sends it";
export const COMMANDS = "Commands";
export const MODIFIERS = [
  { field: "shift", label: " Shift" },
  { field: "ctrl", label: " Ctrl/Cmd" },
  { field: "alt", label: " Alt" },
] as const;
export const RULE_COMMAND_PLACEHOLDER = "cast 'heal' %t\n(one command per line)";
export const ADD_RULE = "Add a rule";
export const buffChip = (name: string, on: boolean) => `${name}: ${on ? "watched" : "not watched"}`;
