// Pieces every feature uses.

export { focusablesIn, Modal, modalOpen } from "./Modal";
