// One character window: header, vitals, output, command box, disconnect card and linked play.

export { CharacterWindow } from "./CharacterWindow";
export { CommandBox, type CommandBoxHandle } from "./CommandBox";
export { gridWindows, linkMembers } from "./linkedPlay";
export { typedKeyForCommandLine } from "./typeAnywhere";
