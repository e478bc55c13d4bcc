// Pieces every feature uses.

export { focusablesIn, Modal, modalOpen } from "./Modal";
export { GAME_NAME } from "./strings";
export { useRunCount } from "./useRunCount";
