// The output pane and the presentation rules of game text.

export { openWebLink } from "./links";
export { GAME_TEXT, OutputPane } from "./OutputPane";
export { TITLE_ART } from "./presentation";
