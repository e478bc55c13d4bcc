// The side panel (dock) of the main window.

export { SidePanel, useDock } from "./SidePanel";
