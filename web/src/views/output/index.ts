// The output pane and the presentation rules of game text.

export { openWebLink } from "./links";
export { OutputPane } from "./OutputPane";
export { type ActiveEffects, findWebLinks, TITLE_ART } from "./presentation";
export { GAME_TEXT } from "./strings";
