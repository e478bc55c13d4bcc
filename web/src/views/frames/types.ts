// The documents the core answers for the party and room frames, the dock and the combat
// overlay. Every text in them is the core's; the views draw them as they are.

export type MouseButtonName = "left" | "middle" | "right";

export interface FrameBar {
  text: string;
  width: number;
}

export interface BuffChipDoc {
  buff: string;
  label: string;
  /** The remaining-time label, when known. */
  time: string | null;
  on: boolean;
  soon: boolean;
  state: string;
  /** Name, state and one hint per mouse button that would act. */
  tooltip: string[];
  /** The buttons that would act. */
  buttons: MouseButtonName[];
}

export interface PartyRowDoc {
  name: string;
  level: string | null;
  roles: string;
  hp: { percent: number; text: string; width: number };
  low: boolean;
  dimmed: boolean;
  here: boolean;
  /** The member's own character window. */
  window: string | null;
  mana: { label: string; text: string; percent: number; width: number; shadow: boolean } | null;
  pips: { label: string; value: number; max: number } | null;
  chips: BuffChipDoc[];
  songs: { name: string; active: boolean; title: string }[];
  guardian: { label: string; summoned: boolean; clickable: boolean; title: string } | null;
  spirit: { label: string; present: boolean; clickable: boolean; title: string } | null;
}

export interface RoomRowDoc {
  name: string;
  target: string;
  level: string | null;
  player: boolean;
  current: boolean;
  vsGroup: boolean;
  effects: string[];
  marks: string[];
  fighting: string | null;
  health: FrameBar | null;
  shield: FrameBar | null;
  insight: { source: string; effects: { key: string; label: string; description: string }[]; empty: string | null } | null;
  tooltip: string;
}

export interface FramesDoc {
  party: { rows: PartyRowDoc[]; empty: string | null };
  room: { title: string; roomName: string; rows: RoomRowDoc[]; empty: string | null };
}

export interface FramePress {
  area: "party" | "enemy";
  target: string;
  button: MouseButtonName;
  shift: boolean;
  ctrl: boolean;
  alt: boolean;
}

export interface FramePressAnswer {
  handled: boolean;
  sent?: boolean;
  focus?: string;
}

export type DockPanelId = "map" | "party" | "room" | "meters";

export interface DockPanelDoc {
  id: DockPanelId;
  title: string;
  minHeight: number;
  height: number | null;
  shown: boolean;
  fill: boolean;
}

export interface DockDoc {
  open: boolean;
  width: number;
  panels: DockPanelDoc[];
}

export interface OverlayRect {
  x: number;
  y: number;
  width: number;
  height: number;
  position: { x: number; y: number };
}

export interface OverlayState {
  shown: boolean;
  unlocked: boolean;
  opacity: number;
  scrolling: boolean;
  lockLabel: string;
  party: OverlayRect;
  enemies: OverlayRect;
}

export interface CombatNumberDoc {
  id: number;
  lane: "outgoing" | "incoming";
  slot: number;
  large: boolean;
  kind: "damage" | "heal";
  title: string;
  amount: string;
  target: string;
  detail: string;
}
