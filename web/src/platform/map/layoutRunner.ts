// Runs the world layout off the page's thread: one worker per load. A newer load or a
// closed view terminates the running worker and its answer is never used. Without worker
// support, or when the worker fails to start or crashes, the same function runs on the page.

import wasmUrl from "../../core/generated/kestrel-core.wasm?url";
import type { KestrelCoreModule } from "../../core/generated/kestrel-core.mjs";
import { layoutWith, loadLayoutModule, readReply, type ModuleSource } from "./layoutCall";
import { LAYOUT_FAILED, type LayoutReply, type LayoutRequest } from "./protocol";

/** What the runner needs of a worker (a `Worker` in the page, a fake in tests). */
export interface LayoutWorkerLike {
  postMessage(request: LayoutRequest): void;
  terminate(): void;
  onmessage: ((event: MessageEvent<unknown>) => void) | null;
  onerror: ((event: Event) => void) | null;
  onmessageerror: ((event: MessageEvent) => void) | null;
}
/** Null when the environment has no workers. */
export type LayoutWorkerFactory = (() => LayoutWorkerLike) | null;
export type InlineLayout = (request: LayoutRequest) => Promise<LayoutReply>;

export const createLayoutWorker: LayoutWorkerFactory =
  typeof Worker === "undefined"
    ? null
    : () =>
        new Worker(new URL("./layoutWorker.ts", import.meta.url), { type: "module", name: "map-layout" }) as unknown as LayoutWorkerLike;

/** The layout on this thread, with one module instance loaded on first use. */
export function inlineLayout(source: ModuleSource = { locateFile: (path) => (path.endsWith(".wasm") ? wasmUrl : path) }): InlineLayout {
  let module: Promise<KestrelCoreModule> | null = null;
  return async (request) => {
    try {
      module ??= loadLayoutModule(source);
      return layoutWith(await module, request.text, request.showHidden);
    } catch {
      module = null;
      return { error: LAYOUT_FAILED };
    }
  };
}

/** The answer to a load, or null when a newer load or cancel() made it stale. */
export type LayoutOutcome = LayoutReply | null;

export class LayoutRunner {
  private current: { worker: LayoutWorkerLike | null; settle: (outcome: LayoutOutcome) => void } | null = null;

  constructor(
    private readonly createWorker: LayoutWorkerFactory = createLayoutWorker,
    private readonly inline: InlineLayout = inlineLayout(),
  ) {}

  /** Lays out one world; a load still running is terminated and answers null. */
  run(request: LayoutRequest): Promise<LayoutOutcome> {
    this.cancel();
    return new Promise<LayoutOutcome>((resolve) => {
      let done = false;
      const job = {
        worker: null as LayoutWorkerLike | null,
        settle: (outcome: LayoutOutcome) => {
          if (done) return;
          done = true;
          if (job.worker) {
            job.worker.onmessage = job.worker.onerror = job.worker.onmessageerror = null;
            job.worker.terminate();
            job.worker = null;
          }
          if (this.current === job) this.current = null;
          resolve(outcome);
        },
      };
      this.current = job;
      const onPage = () => {
        if (job.worker) {
          job.worker.onmessage = job.worker.onerror = job.worker.onmessageerror = null;
          job.worker.terminate();
          job.worker = null;
        }
        this.inline(request).then(
          (reply) => job.settle(this.current === job ? reply : null),
          () => job.settle(this.current === job ? { error: LAYOUT_FAILED } : null),
        );
      };
      if (!this.createWorker) return onPage();
      try {
        job.worker = this.createWorker();
      } catch {
        return onPage();
      }
      job.worker.onmessage = (event) => job.settle(readReply(event.data));
      job.worker.onerror = (event) => {
        event.preventDefault?.();
        onPage();
      };
      job.worker.onmessageerror = () => onPage();
      try {
        job.worker.postMessage(request);
      } catch {
        onPage();
      }
    });
  }

  /** Terminates the running load (a closed view); its answer is null. */
  cancel(): void {
    this.current?.settle(null);
  }
}
