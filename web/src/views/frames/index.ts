// The party and room frames, the port they read through, and the combat overlay.

export { CombatOverlay } from "./CombatOverlay";
export { createMainFramesPort, type FramesPort } from "./framesPort";
export { PartyFrame } from "./PartyFrame";
export { RoomFrame } from "./RoomFrame";
export { HIDE_ALL, SHOW_FRAMES } from "./strings";
export type * from "./types";
export { useFramesDoc } from "./useFramesDoc";
