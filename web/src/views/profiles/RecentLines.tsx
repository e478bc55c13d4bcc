// The recent-lines picker of the trigger editor: a window's recent game text, newest first,
// as the core picks it (no echoes, empty lines or lone markup tags, each line once).
// Choosing a line makes the trigger watch for it.

import { useEffect, useId, useState } from "preact/hooks";
import type { IntentSink } from "../../core/intents";
import { NO_RECENT_LINES, RECENT_WINDOW, windowChoice } from "./strings";

/** An open character window: its session and the name it shows. */
export interface OpenWindow {
  id: string;
  name: string;
}

interface Props {
  core: IntentSink;
  attempt: (action: () => void) => void;
  /** The open windows, in window order. */
  windows: readonly OpenWindow[];
  /** The selected window, which the picker starts on. */
  focusedSession: string | null;
  onPick: (line: string) => void;
}

export function RecentLines({ core, attempt, windows, focusedSession, onPick }: Props) {
  const [session, setSession] = useState(() => windows.find((w) => w.id === focusedSession)?.id ?? windows[0]?.id ?? null);
  const [lines, setLines] = useState<string[]>([]);
  const id = useId();

  useEffect(() => {
    let read: string[] = [];
    if (session !== null) {
      attempt(() => {
        const answer = core.intent({ op: "automation.recentLines", session }) as { lines?: unknown } | null;
        read = Array.isArray(answer?.lines) ? answer.lines.filter((l): l is string => typeof l === "string") : [];
      });
    }
    setLines(read);
  }, [core, session]);

  return (
    <div class="recent-lines" data-testid="recent-lines" id={id}>
      {windows.length > 1 && (
        <select aria-label={RECENT_WINDOW} value={session ?? ""} onChange={(e) => setSession(e.currentTarget.value)}>
          {windows.map((w) => (
            <option key={w.id} value={w.id}>
              {windowChoice(w.name)}
            </option>
          ))}
        </select>
      )}
      {lines.length === 0 ? (
        <p class="profiles-note">{NO_RECENT_LINES}</p>
      ) : (
        <ul class="recent-line-list">
          {lines.map((line, i) => (
            <li key={i}>
              <button type="button" class="recent-line" data-testid="recent-line" onClick={() => onPick(line)}>
                {line}
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
