// Calls the core module's world layout function: the world.json text in, the layout (or the
// failure text) out. Used inside the layout worker and, without one, on the page itself.

import createKestrelCoreModule, { type KestrelCoreModule } from "../../core/generated/kestrel-core.mjs";
import { LAYOUT_FAILED, type LayoutReply } from "./protocol";

interface LayoutExports {
  _km_layout_world?: (textPtr: number, showHidden: number) => number;
}

/** The host the module is built against; the layout function calls none of it. */
const idleHost = {
  now: () => Date.now(),
  setTimer: () => {},
  clearTimer: () => {},
  emit: () => {},
  invoke: () => {},
  listen: () => {},
  unlisten: () => {},
  wsOpen: () => {},
  wsSend: () => {},
  wsClose: () => {},
  storageGet: () => null,
  storageSet: () => false,
  storageRemove: () => {},
};

export interface ModuleSource {
  locateFile?: (path: string) => string;
  wasmBinary?: ArrayBuffer | Uint8Array;
}

export function loadLayoutModule(source: ModuleSource): Promise<KestrelCoreModule> {
  return createKestrelCoreModule({ kestrelHost: idleHost, ...source });
}

/** Runs the layout on one module instance; any answer that is neither a layout nor an error reads as LAYOUT_FAILED. */
export function layoutWith(m: KestrelCoreModule, text: string, showHidden: boolean): LayoutReply {
  const fn = (m as unknown as LayoutExports)._km_layout_world;
  if (typeof fn !== "function") return { error: LAYOUT_FAILED };
  const size = m.lengthBytesUTF8(text) + 1;
  const ptr = m._malloc(size);
  let answer: string;
  try {
    m.stringToUTF8(text, ptr, size);
    answer = m.UTF8ToString(fn(ptr, showHidden ? 1 : 0));
  } finally {
    m._free(ptr);
  }
  return readReply(answer);
}

export function readReply(answer: unknown): LayoutReply {
  let value = answer;
  if (typeof answer === "string") {
    try {
      value = JSON.parse(answer);
    } catch {
      return { error: LAYOUT_FAILED };
    }
  }
  const reply = value as { layout?: unknown; error?: unknown } | null;
  if (reply && typeof reply === "object") {
    if (reply.layout && typeof reply.layout === "object") return { layout: reply.layout as never };
    if (typeof reply.error === "string" && reply.error) return { error: reply.error };
  }
  return { error: LAYOUT_FAILED };
}
