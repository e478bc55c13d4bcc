// Shapes of the intents the views send to the core, and of the answers they read back.

import type { KeyBinding, Target } from "./events";

export type Intent =
  | { op: "start" }
  | { op: "session.create"; session: string; target: Target }
  | { op: "session.connect" | "session.disconnect" | "session.remove" | "session.snapshot"; session: string }
  | { op: "session.sendInput"; session: string; line: string }
  | { op: "session.lines"; session: string; from: number; count: number; withPartial?: boolean }
  | { op: "session.lines"; session: string; tail: true; count: number; withPartial?: boolean }
  | { op: "session.send"; session: string; text: string; note?: string; typed?: boolean }
  | { op: "session.sendLines"; session: string; lines: string[] }
  | { op: "entry.submit"; history: string; sessions: string[]; text: string; keepInput: boolean }
  | { op: "history.browse"; history: string; direction: HistoryDirection; boxText: string; keptSelected: boolean }
  | { op: "history.endBrowse" | "history.recent"; history: string }
  | { op: "settings.read"; document: string; detail?: string; viewport?: Size; min?: Size }
  | { op: "settings.write"; document: string; detail?: string; value: unknown }
  | { op: "settings.storageChanged"; key: string }
  /** A− / A+ of a pop-out kind's text size; answers {saved, value}. */
  | { op: "settings.stepPopoutSize"; detail: string; direction: -1 | 1 }
  /** The saved geometry of a pop-out key when its centre lies on one of the monitors, else null. */
  | { op: "settings.popoutPlacement"; detail: string; monitors: unknown }
  | ToolWindowIntent
  | MainIntent
  | AutomationIntent
  | ChatMetersIntent
  | BackupIntent
  | MapIntent
  | LibraryIntent
  | BuilderIntent
  | WorldMapEditIntent
  /** An account tool request; answered later by a "requestDone" event with the reply package's data. */
  | { op: "session.accountRequest"; session: string; method: string; reply: string; params?: object; requestId: string }
  | { op: "main.state" };

/**
 * The settings backup: `backup.make` answers {text, fileName, summary}; `backup.check`
 * {saved, version, summary}; `backup.restore` / `backup.importOld` / `backup.undo` restore
 * all or nothing and answer {saved, summary}; `backup.syncCheck` checks a text for the game
 * account ("to": answers the current backup's {text, saved, summary}). Failures carry the
 * player's message.
 */
export type BackupIntent =
  | { op: "backup.make" }
  | { op: "backup.check"; text: string }
  | { op: "backup.restore"; text: string; keepUndo?: boolean }
  | { op: "backup.importOld"; text: string }
  | { op: "backup.undo" }
  | { op: "backup.syncCheck"; direction: "to" }
  | { op: "backup.syncCheck"; direction: "from"; text?: string };

export interface BackupMade {
  text: string;
  fileName: string;
  summary: string;
}

export interface BackupInfo {
  saved: string;
  version: string;
  summary: string;
}

export interface Size {
  width: number;
  height: number;
}

/** Position and size in CSS pixels; without a height the window takes its content's height. */
export interface ToolGeometry {
  x: number;
  y: number;
  width: number;
  height?: number;
}

/**
 * The tool windows' geometry rules: each answers the geometry kept 8 pixels inside the
 * viewport and at least `min` (and the usual minimum) in size. `shownHeight` is the height
 * a window without a height of its own has on screen.
 */
export type ToolWindowIntent =
  | { op: "toolWindow.fit"; viewport: Size; min?: Size; geometry: Partial<ToolGeometry>; shownHeight?: number }
  | { op: "toolWindow.move"; viewport: Size; min?: Size; start: ToolGeometry; dx: number; dy: number; shownHeight?: number }
  | { op: "toolWindow.resize"; viewport: Size; min?: Size; start: ToolGeometry; startHeight: number; dx: number; dy: number };

/** The main.* intents: the main window's character windows, the chooser and the save offer. */
export type MainIntent =
  | { op: "main.add"; loginName?: string; password?: string; offerSave?: boolean; replace?: string }
  | { op: "main.chooseName"; name: string; savePassword: boolean; replace?: string }
  /** With `replace`, the marks are for the game of the window the chosen character replaces. */
  | { op: "main.chooserMarks"; replace?: string }
  | { op: "main.forget"; name: string }
  | { op: "main.saveName"; window: string; name: string }
  | { op: "main.savePassword"; window: string; name: string; password: string }
  | { op: "main.reconnect" | "main.close" | "main.focus" | "main.makeMaster" | "main.typeAs"; window: string }
  | { op: "main.focusPlace"; place: number };

/** Up browses towards older history entries, Down towards newer ones. */
export type HistoryDirection = "older" | "newer";

/** What entry.submit did: sent the text, or found an empty box on an offline session (the view reconnects). */
export interface EntryOutcome {
  action: "reconnect" | "sent";
  /** The text stays in the box, selected. */
  keep: boolean;
}

/** What the views need from the core: send an intent, get its result (throws Error on failure). */
export interface IntentSink {
  intent(doc: Intent): unknown;
}

/** The automation store's intents; every change answers and then emits an "automation" event. */
export type AutomationIntent =
  | { op: "automation.read" }
  /** Answers {id}. */
  | { op: "automation.profile.new"; name?: string }
  /** Answers {id}; the name defaults to "<name> copy". */
  | { op: "automation.profile.copy"; id: string; name?: string }
  /** Answers {id}, or fails with the player's message. */
  | { op: "automation.profile.import"; text: string }
  /** Answers {text}. */
  | { op: "automation.profile.export"; id: string }
  | { op: "automation.profile.delete"; id: string }
  /** Replaces one profile (normalised; items without an id get one); answers {profile}. */
  | { op: "automation.profile.update"; profile: unknown }
  /** A profile id, "none", or null to go back to the class's profile. */
  | { op: "automation.assign"; character: string; profile: string | null }
  | { op: "automation.group"; id: string; kind: "triggers" | "aliases"; group: string; paused: boolean }
  /** The player's answer to the offer of a starter's newer rules. */
  | { op: "automation.answerStarter"; starter: string; answer: "keep" | "add" | "use" }
  /** Answers {profile: name}, or fails with the player's message. */
  | { op: "automation.routeAlias"; session: string; name: string; commands: string[] }
  /** Replaces the key bindings (shared by every profile; items without an id get one); answers {keys}. */
  | { op: "automation.keys.update"; keys: KeyBinding[] }
  /**
   * A key press (its key name) for the key bindings; answers {taken}: true when a binding
   * sent its command, and the press must then be consumed.
   */
  | { op: "automation.key"; name: string }
  /** Appends the missing built-in triggers to Everyone; answers {profile}. */
  | { op: "automation.triggers.restore" }
  /**
   * The recent lines a trigger can be made from: the session's last 60 lines of game text
   * that are not echoes, empty or a lone markup tag, trimmed, newest first, each once.
   */
  | { op: "automation.recentLines"; session: string }
  /** Switches every character's Auto switch off ("Stop autopilot", Ctrl+.) and shows "Autopilot is off for every window.". */
  | { op: "automation.autopilotOff" }
  /** Sets one character's Auto switch (its name in any case). */
  | { op: "automation.autopilot"; character: string; on: boolean }
  /**
   * A usable rule of the profile was switched on or edited: Auto goes on for the characters
   * that run it (for Everyone: every logged-in, assigned or listed character).
   */
  | { op: "automation.autopilot.arm"; id: string }
  /** Selects a session's autopilot rule group ("" for ungrouped rules only), as "#autogroup" does. */
  | { op: "automation.autopilot.group"; session: string; group: string }
  /**
   * The autopilot condition kinds {kinds: [{kind, label, text}]} and what the characters
   * using the profile report for their values {choices: {songs, skills, cooldowns, costs, mageSpells}}.
   */
  | { op: "automation.autopilot.kinds"; id: string }
  /** The summary of each rule's conditions ("When … ." or "Always, while fighting."): {summaries}. */
  | { op: "automation.autopilot.describe"; rules: unknown[] }
  /**
   * Adds a recipe rule, switched off, to the profile: "merciful-judgment" last, "envenom",
   * "rescue" and "phantom-clone" first; answers {profile}.
   */
  | { op: "automation.autopilot.recipe"; id: string; recipe: string }
  /**
   * What a Lua run of a "luaRun" event does: a command it sends (through the character's
   * aliases and the automation rate limit, while the run still belongs to its connection and
   * character), a text it shows (a banner), and its end (a banner "Lua <script>: <message>"
   * unless stopped; a run that did not finish has its queued commands dropped).
   */
  | { op: "lua.send"; run: number; text: string }
  | { op: "lua.echo"; run: number; text: string }
  | { op: "lua.ended"; run: number; status: "finished" | "stopped" | "error"; message?: string };

/** The chat log, the combat meters and the gold counter (every window of the main window feeds them). */
export type ChatMetersIntent =
  /** Answers {entries: ChatEntry[]}, oldest first. */
  | { op: "chat.entries" }
  /** Answers {tabs: ChatTab[]} in display order. */
  | { op: "chat.tabs" }
  /** Sends the text through the session's command pipeline, with the tab's verb unless it starts with a chat verb; blank text does nothing. */
  | { op: "chat.send"; session: string; tab: string; text: string }
  /** Answers a MetersDoc. */
  | { op: "meters.rows"; kind: MetersKind; segment: MetersSegment }
  /** Answers {"<kind>:<segment>": MetersDoc} for all twelve pairs. */
  | { op: "meters.all" }
  | { op: "meters.reset" }
  /** Answers {total, perHour}. */
  | { op: "gold.read"; account: string };

/** One chat message as the chat log keeps it. */
export interface ChatEntry {
  key: number;
  /** Local time in milliseconds when it was heard. */
  at: number;
  /** The window that heard it. */
  sessionId: string;
  line: { channel: string; line?: string; text?: string; talker?: string; self?: boolean; [field: string]: unknown };
  /** The line as shown: the game's line without its colour sequences. */
  shown: string;
  /** "hh:mm" of `at`. */
  time: string;
  /** The tab other than "all" its channel belongs to, or null. */
  tab: string | null;
}

export interface ChatTab {
  id: string;
  label: string;
  /** The channels it shows; empty for "all" (every channel). */
  channels: string[];
  defaultVerb: string;
  /** The input's placeholder on this tab. */
  placeholder: string;
}

export type MetersKind = "damage" | "healing" | "taken" | "experience";
export type MetersSegment = "current" | "last" | "session";

export interface MetersAbility {
  name: string;
  total: number;
  hits: number;
  /** "<total> in <hits>" */
  text: string;
}

export interface MetersRow {
  name: string;
  total: number;
  hits: number;
  /** Share of the sum of all rows, 0 to 100. */
  percent: number;
  /** Per second (per hour for experience). */
  rate: number;
  biggest: number;
  losses: number;
  pets: number;
  /** Bar length relative to the largest total, 0 to 100. */
  width: number;
  /** The total as shown ("12.3k"). */
  totalText: string;
  /** "<total> · <percent>% · <rate>/s" ("/h" for experience). */
  text: string;
  /** The eight largest abilities. */
  abilities: MetersAbility[];
  /** "biggest <n>" ("losses <n>" for experience). */
  biggestText: string;
  /** "pets <n>" when pets counted, else null. */
  petsText: string | null;
}

export interface MetersDoc {
  kind: MetersKind;
  segment: MetersSegment;
  rows: MetersRow[];
  seconds: number;
  kills: number;
  live: boolean;
  /** The summary line (empty without rows). */
  summary: string;
  /** The text shown without rows, or null when there are rows. */
  empty: string | null;
}

/**
 * The world map. `window` is a character window id; without it the walking (else the
 * focused) character is meant. `zone` is the zone's index in the loaded world's `zones`.
 */
export type MapIntent =
  /** Answers {ok}; "Refresh map" sends fresh: true (a pending load is dropped). */
  | { op: "map.load"; fresh?: boolean }
  /** Answers MapWorldSource. */
  | { op: "map.worldSource" }
  /** Answers {rooms: [vnum, zoneIndex, floor][]}. */
  | { op: "map.worldRooms" }
  /** Answers ZoneViewDoc. */
  | {
      op: "map.zoneView";
      zone: number;
      floor: number;
      window?: string;
      mini?: boolean;
      picked?: number;
      route?: boolean;
      highlighted?: number[];
    }
  /** Answers RoomDetails. */
  | { op: "map.room"; room: number; window?: string }
  /** Answers {ok, error?}; the walk's end comes as a "mapWalk" event. */
  | { op: "map.walk"; window?: string; to: number }
  | { op: "map.stopWalk"; window?: string }
  /** Answers {ok, message}. */
  | { op: "map.saveRoute"; window?: string; name: string; to: number }
  /** Answers CopiedRoute. */
  | { op: "map.copyRoute"; window?: string; to: number }
  /** Answers {ok, error?}. */
  | { op: "map.goto"; window?: string; room: number }
  /** A builder's choice to see hidden codex items; stored, and the map reloads. Answers {ok, on}. */
  | { op: "map.showHidden"; on: boolean };

export interface MapWorldSource {
  /** The exact world.json text of the loaded model. */
  text: string;
  showHidden: boolean;
  revision: string;
}

export interface ZoneFloorLabel {
  floor: number;
  /** "Ground level" | "<n> up" | "<n> down" */
  label: string;
}

export interface ZoneViewRoom {
  vnum: number;
  x: number;
  y: number;
  sector: string;
  deathtrap: boolean | null;
  here: boolean;
  walked: boolean;
  picked: boolean;
  highlighted: boolean;
  mark: "!" | "☠" | "";
  up: boolean;
  down: boolean;
  tooltip: string;
}

export interface ZoneViewExit {
  from: number;
  /** 0..9 */
  dir: number;
  x1: number;
  y1: number;
  x2: number;
  y2: number;
  style: "two-way" | "one-way" | "away";
  arrow?: { x: number; y: number; angle: number };
  door?: { x: number; y: number; angle: number; state: "open" | "closed" | "locked" | "static" };
  zoneMarker?: { x: number; y: number; zone: number; floor: number; room: number };
  tooltip: string;
}

export interface ZoneViewCount {
  x: number;
  y: number;
  aggressive: number;
  passive: number;
  text: string;
}

export interface ZoneViewCharacter {
  window: string;
  name: string;
  x: number;
  y: number;
  walking: boolean;
  deathtrap: boolean;
}

/** A zone floor's drawing, in view units (the core computes the geometry and the texts). */
export interface ZoneViewDoc {
  zone: number;
  floor: number;
  /** Highest first. */
  floors: ZoneFloorLabel[];
  width: number;
  height: number;
  /** In cells. */
  box: { x: number; y: number; w: number; h: number };
  rooms: ZoneViewRoom[];
  exits: ZoneViewExit[];
  counts: ZoneViewCount[];
  characters: ZoneViewCharacter[];
  /** "" when scouting is off. */
  scoutStatus: string;
  /** Milliseconds until the scout counts expire; the view asks again then. */
  scoutExpiresIn: number | null;
  /** Mini map: "This room is not on the map." | "Your position shows here once you are in the game." */
  emptyText?: string;
  deathtrapNotice?: string;
  zoneName: string;
}

export interface RoomDetails {
  name: string;
  /** "<zone> · <sector> · #<n>" */
  zoneLine: string;
  exitsLine: string;
  deathtrap: boolean;
  goto?: { label: string; note: string };
  message?: string;
  route?: { steps: number; summary: string; walkLabel: string; commands: string[] };
}

export interface CopiedRoute {
  /** The commands joined by "*". */
  text: string;
  count: number;
  message: string;
}

/** The Library's searches; `store` "public" reads the public store, else the focused source's. */
export type LibraryIntent =
  | { op: "library.load"; fresh?: boolean; public?: boolean }
  /** Answers LibraryPage<LibraryItemRow>. */
  | {
      op: "library.items";
      text?: string;
      slot?: string;
      type?: string;
      maxLevel?: number;
      cls?: string;
      stat?: string;
      /** A zone vnum. */
      zone?: number;
      store?: "source" | "public";
    }
  /** Answers LibraryPage<LibraryMobRow>. */
  | {
      op: "library.mobs";
      text?: string;
      minLevel?: number;
      maxLevel?: number;
      zone?: number;
      store?: "source" | "public";
    }
  /** Answers LibraryDetail. */
  | { op: "library.item" | "library.mob"; vnum: number; zone?: number; store?: "source" | "public" }
  /** Answers LibraryPlaces; `zone` is a zone vnum. */
  | { op: "library.places"; zone: number; store?: "source" | "public" }
  /** Answers LibraryChoices: the filters' choices from the store's snapshot. */
  | { op: "library.choices"; store?: "source" | "public" }
  /** Answers {zone (index in the map model), floor}. */
  | { op: "library.zoneOfRoom"; room: number };

export interface LibraryChoices {
  slots: { value: string; label: string }[];
  types: { value: string; label: string }[];
  classes: { value: string; label: string }[];
  stats: { value: string; label: string }[];
  zones: { value: number; label: string }[];
}

export interface LibraryItemRow {
  vnum: number;
  name: string;
  level: number;
  stats: string;
}

export interface LibraryMobRow {
  vnum: number;
  name: string;
  level: number;
  /** "<n> known items[ · Hidden treasure]" */
  knownItems: string;
  rooms: number[];
}

export interface LibraryPage<Row> {
  rows: Row[];
  total: number;
  countText: string;
}

export interface LibrarySourceRow {
  text: string;
  link?: { kind: "mob" | "item"; vnum: number };
  rooms?: number[];
}

export interface LibraryDetail {
  fields: { label: string; value: string }[];
  sources: LibrarySourceRow[];
}

export interface LibraryPlaces {
  groups: { kind: string; label: string; places: { room: number; label: string }[] }[];
  emptyText?: string;
}

/**
 * The shared world-map layout (implementors only). "worldMap.get" / "worldMap.set" answer
 * {ok, token?, error?}; the record or the save's outcome comes as a "worldMapEdit" event.
 * "worldMap.drag" answers the moved centre {x, y}; "worldMap.placeArtwork" the stored picture
 * {layout}; "worldMap.cancel" makes answers still on their way ignored.
 */
export type WorldMapEditIntent =
  | { op: "worldMap.get"; window?: string }
  | { op: "worldMap.set"; window?: string; revision: string; positions: object[] }
  | { op: "worldMap.drag"; x: number; y: number; dx: number; dy: number; zoom: number }
  | { op: "worldMap.placeArtwork"; layout: object | null; size: number; dx: number; dy: number }
  | { op: "worldMap.cancel" };

/** Builder access: the gates are computed by the core. */
export type BuilderIntent =
  /** Answers BuilderGates. */
  | { op: "builder.gates"; window?: string }
  /** Answers {ok, error?, locked}; the list comes as a "builderAccess" event. */
  | { op: "builder.access.list"; window?: string }
  /**
   * `change` names the operation (the intent's own name is in `op`). Answers {ok, error?,
   * locked}: a refused change at once, else the reloaded list as a "builderAccess" event.
   */
  | {
      op: "builder.access.change";
      window?: string;
      change: "grant" | "revoke" | "owner";
      name: string;
      /** "all" or a zone number (grant, revoke). */
      scope?: string | number;
      /** owner */
      zone?: number;
    }
  /** Answers {ok, message} at once when not allowed, else {ok: true} and a "builderTravel" event later. */
  | { op: "builder.travel"; window?: string; kind: "room" | "mob"; vnum: number; zone?: number };

export interface BuilderGates {
  builder: boolean;
  travel: boolean;
  access: boolean;
  implementor: boolean;
  /** Why access administration is not offered (the feature's text), when it is not. */
  accessText?: string;
}

export interface BuilderAccessRow {
  name: string;
  /** -1 for all zones. */
  scope: number;
  owner: boolean;
  grantor: string;
  grantedAt: number;
  /** "All zones" | "Zone <n>" */
  scopeText: string;
  /** "Owner" | "Grant" */
  typeText: string;
  /** "unknown" when empty. */
  grantorText: string;
}

export interface BuilderAccessAnswer {
  ok: boolean;
  rows?: BuilderAccessRow[];
  zones?: number[];
  notice?: string;
  error?: string;
  locked?: boolean;
}
