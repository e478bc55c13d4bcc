// What the outside world hands the core — socket data, bridge events, shell replies,
// timers — passes through one queue in the order it came. Calls run at once while the
// core keeps up; once they have taken BUDGET_MS within a frame's time, the rest waits for
// a task of its own, so that the page draws frames and answers the player between slices
// of a flood instead of after it.

/** Milliseconds of core work per slice before the page gets a turn. */
export const BUDGET_MS = 10;
/** A slice's length: about one frame. */
export const SLICE_MS = 16;

export interface InboxOptions {
  /** Milliseconds, monotonic (performance.now). */
  now: () => number;
  /** Runs `task` in a later task of the page. */
  later: (task: () => void) => void;
  /** Reports an error thrown by a call; the calls after it still run. */
  report?: (error: unknown) => void;
}

export interface Inbox {
  /** Runs `call` now, or after the calls that wait. A call made while one runs waits for it to finish. */
  push(call: () => void): void;
  /** Calls waiting for their slice. */
  readonly waiting: number;
}

const rethrowLater = (error: unknown) =>
  queueMicrotask(() => {
    throw error;
  });

export function createInbox({ now, later, report = rethrowLater }: InboxOptions): Inbox {
  let queue: Array<() => void> = [];
  let head = 0;
  let running = false;
  let drainDue = false;
  let sliceStart = -Infinity;
  let spent = 0;

  const waiting = () => queue.length - head;

  const run = () => {
    running = true;
    try {
      while (head < queue.length) {
        const start = now();
        if (start - sliceStart >= SLICE_MS) {
          sliceStart = start;
          spent = 0;
        }
        if (spent >= BUDGET_MS) break;
        const call = queue[head]!;
        queue[head++] = undefined as unknown as () => void;
        try {
          call();
        } catch (error) {
          report(error);
        }
        spent += now() - start;
      }
    } finally {
      running = false;
    }
    if (head >= queue.length) {
      queue = [];
      head = 0;
    } else {
      drainLater();
    }
  };

  const drainLater = () => {
    if (drainDue) return;
    drainDue = true;
    later(() => {
      drainDue = false;
      // A task of its own starts a fresh slice: the page had its turn before it.
      sliceStart = -Infinity;
      run();
    });
  };

  return {
    push(call) {
      queue.push(call);
      if (running || drainDue) return;
      run();
    },
    get waiting() {
      return waiting();
    },
  };
}
