/// <reference lib="webworker" />
/**
 * The layout worker: instantiates the core module once and answers one layout request with
 * {layout} or {error}. The page terminates it when a newer load or a closed view needs it no more.
 */
import wasmUrl from "../../core/generated/kestrel-core.wasm?url";
import { layoutWith, loadLayoutModule } from "./layoutCall";
import { LAYOUT_FAILED, type LayoutReply, type LayoutRequest } from "./protocol";

const scope = self as unknown as DedicatedWorkerGlobalScope;
scope.onmessage = (event: MessageEvent<LayoutRequest>) => {
  scope.onmessage = null;
  const post = (reply: LayoutReply) => scope.postMessage(reply);
  loadLayoutModule({ locateFile: (path) => (path.endsWith(".wasm") ? wasmUrl : path) })
    .then((m) => post(layoutWith(m, event.data.text, event.data.showHidden)))
    .catch(() => post({ error: LAYOUT_FAILED }));
};
