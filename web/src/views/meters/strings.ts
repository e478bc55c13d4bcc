// The meters view's fixed texts.

import type { MetersKind, MetersSegment } from "./metersPort";

export const WHAT_TO_MEASURE = "What to measure";
export const WHICH_FIGHT = "Which fight";
export const RESET = "Reset";
export const RESET_TIP = "Clear the meters";
export const METERS_LABEL = "Meters";

export const KIND_LABELS: Record<MetersKind, string> = {
  damage: "Damage",
  healing: "Healing",
  taken: "Taken",
  experience: "Experience",
};

export const SEGMENT_LABELS: Record<MetersSegment, string> = {
  current: "This fight",
  last: "Last fight",
  session: "Session",
};
