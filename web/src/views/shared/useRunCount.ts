// The number of Lua runs going, following the main window's script runner.

import { useEffect, useState } from "preact/hooks";
import type { ScriptRunner } from "../../platform/lua";

export function useRunCount(runner: ScriptRunner | undefined): number {
  const [count, setCount] = useState(runner?.count ?? 0);
  useEffect(() => {
    if (!runner) return;
    setCount(runner.count);
    return runner.subscribe(() => setCount(runner.count));
  }, [runner]);
  return count;
}
