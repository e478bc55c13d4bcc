// Shapes of the documents the core sends to the views: the sessions' snapshots, lines and
// derived values, the settings changes, and the main window's documents (its character
// windows, banners, the save offer and the chooser's password marks). The core keeps this
// state; the views draw these documents.

import type { ChatEntry } from "./intents";

export type Target = "direct" | "development" | "telnet";
export type SessionState = "idle" | "connecting" | "connected" | "closed";

/** A palette index 0–15, or a colour text "rgb(R,G,B)" (the earlier form "#rrggbb" is read too). */
export type Colour = number | string;

export interface RunStyle {
  fg?: Colour;
  bg?: Colour;
  bold?: boolean;
  italic?: boolean;
  underline?: boolean;
  inverse?: boolean;
}

/** An entity reference: a room, mob, object, zone command or player ("player" has vnum 0 and a name). */
export interface EntityRef {
  kind: string;
  vnum: number;
  name?: string;
}

/** An over-time effect mark: "r" shows red, anything else green. */
export interface EffectMark {
  id: number;
  kind?: "r" | "g" | string;
}

export interface RunLink {
  kind: "help" | "web";
  value: string;
}

export interface Run {
  text: string;
  style?: RunStyle;
  effect?: EffectMark;
  ref?: EntityRef;
  link?: RunLink;
}

export interface LineRecord {
  text: string;
  runs: Run[];
  tag?: string;
  /** True on the echo of a command the user typed. */
  typed?: boolean;
  gamePrompt?: boolean;
  /** The entity reference every non-blank run shares. */
  ref?: EntityRef;
  /** The engine's item reference for hover cards. */
  inspectionRef?: unknown;
  /** A colour for the whole line's background. */
  highlight?: Colour;
}

/** The session's state snapshot; further fields appear as the game reports them. */
export interface Snapshot {
  state: SessionState;
  closeReason: string;
  passwordPrompt: boolean;
  epoch?: number;
  [field: string]: unknown;
}

export interface VitalFigure {
  value: number;
  max: number;
  /** 0-100, for bar lengths. */
  percent: number;
}

/** What the core derives from a snapshot for display. */
export interface DerivedView {
  inCombat: boolean;
  vitals: Partial<Record<"hp" | "mana" | "mv", VitalFigure>>;
  target: { name: string; percent?: number; band?: number; word?: string; width?: number } | null;
  affects: Array<{ name: string; label?: string; soon?: boolean }>;
}

/** A message on a channel ("Comm.Channel"): tells, gossip, group talk, … */
export interface ChannelMessage {
  channel: string;
  /** The whole line as the game shows it ("Brannoc tells you 'hi'"). */
  line?: string;
  /** What was said. */
  text?: string;
  talker?: string;
  /** The character itself spoke. */
  self?: boolean;
  [field: string]: unknown;
}

/** Experience or gold gained ("Progress.Event", normalised by the core). */
export interface ProgressMessage {
  kind: "experience" | "gold";
  amount: number;
  source: string;
}

export type CoreEvent =
  | { type: "snap"; session: string; data: Snapshot; derived?: DerivedView }
  /**
   * A session's game text changed: `end` is the number after its newest line, `added` the
   * lines since the last notice, `partial` whether the unfinished line changed. Sent once
   * per turn of the event loop; the views read what they show with "session.lines".
   */
  | { type: "text"; session: string; end: number; dropped: number; added: number; partial: boolean }
  /** A session was created under the id (before its first snap): what a view kept of the id starts afresh. */
  | { type: "sessionCreated"; session: string }
  /** The session went: the views forget what they kept of it. */
  | { type: "sessionRemoved"; session: string }
  | { type: "channel"; session: string; message: ChannelMessage }
  /** A "Combat.Event" package's data. */
  | { type: "combat"; session: string; message: Record<string, unknown> }
  | { type: "progress"; session: string; message: ProgressMessage }
  /** A new entry of the chat log (every window's channel messages, repeats kept once). */
  | { type: "chat"; entry: ChatEntry }
  /** The combat meters changed (at most once per turn of the event loop): read them again. */
  | { type: "meters" }
  | { type: "settingsChanged"; document: string; detail: string; value: unknown }
  /** The automation store changed: the whole store and each logged-in character's profile. */
  | ({ type: "automation" } & AutomationState)
  /** A trigger's sound step: play the client's alert tone of that kind at the volume (0 to 100). */
  | { type: "alertTone"; kind: string; volume: number }
  /**
   * Run Lua for a character (a "#script" or a trigger's Lua step): the main window's script
   * runner starts the run and reports it back with lua.send, lua.echo and lua.ended, naming
   * `run`. `matches`: entry 0 the matched text, then the captures; `values`: name, hp, …
   */
  | {
      type: "luaRun";
      run: number;
      script: string;
      code: string;
      matches: string[];
      name: string;
      values: Record<string, string | number>;
      args?: string;
    }
  | MapEvent
  | { type: string; session: string; [field: string]: unknown };

/** The world map's and the Library's events. */
export type MapEvent =
  /** The data-source key changed ("public" or "builder:<session>:<epoch>[:<address>]"): drop loaded map and Library data and ask again. */
  | { type: "mapSource"; key: string }
  | ({ type: "mapData" } & MapDataDoc)
  /** A walk finished: show "<name>: <message>" unless message is "" or "the walk was stopped". */
  | { type: "mapWalk"; window: string; name: string; message: string }
  /** Something the zone view shows changed: ask "map.zoneView" again. */
  | { type: "mapState" }
  | ({ type: "library" } & LibraryStatus)
  /** The answer of a "builder.travel" intent. */
  | { type: "builderTravel"; window: string; ok: boolean; message: string }
  /** A shared-layout answer ("get": the record; "set": the record and "Layout saved for everyone."), or "drop" when rights were lost. */
  | {
      type: "worldMapEdit";
      window: string;
      token?: number;
      action: "get" | "set" | "drop";
      ok: boolean;
      record?: SharedLayoutRecord;
      message?: string;
      error?: string;
    }
  /** The answer of "builder.access.list" / "builder.access.change" (the list after a change, with its notice). */
  | {
      type: "builderAccess";
      window: string;
      ok: boolean;
      rows?: import("./intents").BuilderAccessRow[];
      zones?: number[];
      notice?: string;
      /** "No matching builder permissions." for an empty list. */
      emptyText?: string;
      error?: string;
      locked: boolean;
      /** "Access changes are locked until the permission list is refreshed." while locked. */
      lockedText?: string;
    };

/** The four review flags of a zone in the shared layout. */
export interface ReviewFlags {
  revamped: boolean;
  bosses: boolean;
  loot: boolean;
  playtested: boolean;
}

/** The shared world-map layout record, as the core checked it (a bad picture layout reads null). */
export interface SharedLayoutRecord {
  revision: string;
  positions: { zone: number; x: number; y: number }[];
  hidden: number[];
  artwork: {
    zone: number;
    kind: string;
    layout: { mode: "fit" | "manual"; width?: number; height?: number; dx?: number; dy?: number } | null;
  }[];
  reviews?: ({ zone: number } & ReviewFlags)[];
}

export type ZoneBand = "town" | "none" | "newbie" | "mid" | "upper" | "high";

export interface MapZoneSummary {
  index: number;
  vnum: number;
  name: string;
  floors: number[];
  rooms: number;
  /** The zone's map info, normalised. */
  info: Record<string, unknown> | null;
  band: ZoneBand;
  levelLabel: string;
  /** The level label or "<n> rooms". */
  subLabel: string;
  forgeLine?: string;
}

/** The map's load state (the rooms are read with "map.worldRooms" and "map.zoneView"). */
export interface MapDataDoc {
  key: string;
  status: "loading" | "ready" | "error";
  /** The raw failure; the view shows "The map could not be loaded: <error>.". */
  error?: string;
  offline: boolean;
  offlineNotice?: string;
  revision: string;
  /** "world-layout:6:<rev>" when the layout may be cached, else null. */
  layoutKey: string | null;
  showHidden: boolean;
  deathtrapDataMissing: boolean;
  zones: MapZoneSummary[];
}

export interface LibraryStatus {
  store: "source" | "public";
  status: "idle" | "loading" | "ready" | "error" | "canceled";
  provenance?: "connected" | "offline-cache";
  private: boolean;
  /** The status line, composed by the core. */
  statusText: string;
  built?: number;
}

/** A profile of the automation store, as the core keeps it (items are edited as plain records). */
export interface AutomationProfile {
  id: string;
  name: string;
  classes: string[];
  triggers: Record<string, unknown>[];
  aliases: AliasItem[];
  requests: RequestItem[];
  autopilot: Record<string, unknown>[];
  variables: { name: string; value: string }[];
  scripts: { id: string; name: string; code: string }[];
  pausedGroups?: { triggers: string[]; aliases: string[] };
  magePreference?: string;
  pauseBelow: number;
}

export interface AliasItem {
  id?: string;
  word: string;
  expansion: string;
  group?: string;
  conditions?: { left: string; comparison: string; right: string }[];
  otherwise?: string;
}

export interface RequestItem {
  id?: string;
  name: string;
  command: string;
}

/** A key binding of the automation store. */
export interface KeyBinding {
  id?: string;
  /** The key name ("F5", "Ctrl+K", "Numpad8", ...); empty until captured. */
  combo: string;
  command: string;
  /** "focused", "master", "class:<class>" or "name:<character>". */
  actor: string;
}

export interface AutomationStoreDoc {
  profiles: AutomationProfile[];
  keys: KeyBinding[];
  /** Lower-case character name → profile id, or "none". */
  assigned: Record<string, string>;
  auto: Record<string, boolean>;
  seeded: string[];
  starterAnswers: Record<string, string>;
}

/** A logged-in character and the profile it plays with. */
export interface AutomationCharacter {
  session: string;
  name: string;
  className: string;
  /** Its own profile (Everyone always runs too); null for none. */
  profile: string | null;
  /** The profile its class gives when nothing is assigned. */
  classProfile: string | null;
  /** Its entry in the store's assignments, if any. */
  assigned: string | null;
  /** The game its session plays. */
  target?: Target;
  /** Its Auto switch. */
  auto?: boolean;
  /** Its selected autopilot rule group; "" for ungrouped rules only. */
  autopilotGroup?: string;
  /** The autopilot rule groups of its profiles, sorted. */
  autopilotGroups?: string[];
}

/** The answer of "automation.read" and the "automation" event's document. */
export interface AutomationState {
  store: AutomationStoreDoc;
  characters: AutomationCharacter[];
  /** Starters whose newer rules to offer (their profile's rules were changed by the player), in order. */
  offers?: { starter: string; name: string }[];
}

export interface LinesPage {
  /** The number after the session's newest line (absent in pages from older sources). */
  end?: number;
  /** The unfinished line, when it was asked for. */
  partial?: LineRecord | null;
  first: number;
  dropped: number;
  lines: LineRecord[];
}

/** One character window as the main window lists it. */
export interface CharacterWindowInfo {
  /** The window's session id ("s1", "s2", …); a replaced window keeps it. */
  id: string;
  /** Position 1–4 in window order (master first). */
  place: number;
  /** The game the window was created with; reconnects use it. */
  target: Target;
  /** "Live Game", "Dev/Test", "Local" or "Game". */
  gameLabel: string;
  /** The game key (the endpoint URL, or "telnet"): windows with equal keys play the same game. */
  game: string;
  /** The character's reported name once logged in, else "Character" + place. */
  displayName: string;
  /** The name the window logged in with or was told to use. */
  loginName: string | null;
  master: boolean;
  focused: boolean;
  state: SessionState;
}

/** In linked play: the windows shown as one, and the one the link shows and types as. */
export interface LinkedWindows {
  shown: string;
  members: string[];
}

export interface WindowsDocument {
  type: "windows";
  /** In order of creation (a replaced window keeps its place). */
  windows: CharacterWindowInfo[];
  /** Window ids, master first. */
  order: string[];
  master: string | null;
  focus: string | null;
  linked: LinkedWindows | null;
  /** False at the window limit. */
  canAdd: boolean;
}

export interface BannerEvent {
  type: "banner";
  text: string;
}

/** A window that was opened with the save offer logged in: ask whether to remember it. */
export interface SaveOfferEvent {
  type: "saveOffer";
  window: string;
  name: string;
  target: Target;
  /** The window was opened with a saved name: the password field shows at once. */
  passwordKnown: boolean;
}

export interface SaveDoneEvent {
  type: "saveDone";
  window: string;
  ok: boolean;
  error?: string;
}

/** Which saved names have a stored password for the current game (desktop mode). */
export interface ChooserMarksEvent {
  type: "chooserMarks";
  /** The game the marks are for. */
  target?: Target;
  stored: Record<string, boolean>;
}

export type MainWindowEvent = WindowsDocument | BannerEvent | SaveOfferEvent | SaveDoneEvent | ChooserMarksEvent;
