// The main window carries out the Lua runs the core asks for ("luaRun" events) with the
// script runner and reports each run back: lua.send for every command (while the runner
// still counts the run as valid), lua.echo for every text, lua.ended once.

import type { CoreEvent } from "../../core/events";
import type { IntentSink } from "../../core/intents";
import type { EventBus } from "../../platform/eventBus";
import type { ScriptRunner } from "../../platform/lua";

type LuaRunEvent = Extract<CoreEvent, { type: "luaRun" }>;

function isLuaRun(event: unknown): event is LuaRunEvent {
  const e = event as Partial<LuaRunEvent> | null;
  return e?.type === "luaRun" && typeof e.run === "number" && typeof e.code === "string";
}

export function startLuaRuns(options: { bus: EventBus; core: IntentSink; runner: ScriptRunner }): () => void {
  const { bus, core, runner } = options;
  const report = (action: () => void) => {
    try {
      action();
    } catch (error) {
      console.error("a Lua run's report failed", error);
    }
  };
  const unsubscribe = bus.subscribe((event) => {
    if (!isLuaRun(event)) return;
    const { run, code } = event;
    // Started after the event's delivery: the core is not called back from inside its own emit.
    queueMicrotask(() => {
      runner.run(
        code,
        {
          matches: Array.isArray(event.matches) ? event.matches : [],
          name: event.name,
          values: event.values ?? {},
          ...(typeof event.args === "string" ? { args: event.args } : {}),
          send: (text, valid) => {
            if (valid()) report(() => core.intent({ op: "lua.send", run, text }));
          },
          echo: (text) => report(() => core.intent({ op: "lua.echo", run, text })),
        },
        (outcome) =>
          report(() =>
            core.intent({
              op: "lua.ended",
              run,
              status: outcome.status,
              ...(outcome.status === "error" ? { message: outcome.message } : {}),
            }),
          ),
      );
    });
  });
  return () => {
    unsubscribe();
    runner.stopAll();
  };
}
