export { LibraryWindow, type LibraryWindowProps } from "./LibraryWindow";
