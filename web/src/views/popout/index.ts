// Pop-out windows: the main window's hub and opener, and the pop-out page.

export { MirrorSession, MirrorSessions } from "./mirrorSessions";
export { chatExtension, framesExtension, metersExtension, PanelFeeds } from "./panelFeeds";
export { PopoutApp } from "./PopoutApp";
export { type PoppedOut, PopoutController, type PopoutEnvironment } from "./popoutController";
export { PopoutWindow } from "./popoutWindow";
export {
  channelName,
  type HubState,
  isWindowId,
  type MainMessage,
  type MessagePort,
  newWindowId,
  openChannel,
  type PopoutMessage,
  popoutView,
  viewOfRoute,
  WINDOW_ID_PARAM,
  windowLabel,
} from "./protocol";
export { type HubActions, type HubExtension, WindowHub, type WindowsSource } from "./windowHub";
