// Floating tool windows and their geometry.

export { ToolWindow } from "./ToolWindow";
