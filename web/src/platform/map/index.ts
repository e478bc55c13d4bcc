export { idbLayoutCache, type LayoutCache } from "./layoutCache";
export { createLayoutWorker, inlineLayout, LayoutRunner, type LayoutWorkerFactory, type LayoutWorkerLike } from "./layoutRunner";
export { LAYOUT_FAILED, type LayoutLink, type LayoutReply, type LayoutResult, type LayoutZone } from "./protocol";
