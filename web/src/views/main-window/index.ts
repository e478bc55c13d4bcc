// The main window: top bar, engine feature bar, banners, the grid of character windows,
// the chooser, the save dialog and the shared command line.

export { App } from "./App";
export { startGameAudio, type GameAudio } from "./gameAudio";
export { MainWindowStore } from "./mainWindowStore";
export { startLuaRuns } from "./luaRuns";
