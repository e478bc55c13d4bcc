// The picked room's details: where it is, its exits, the safe walking route from the
// character's room with "Walk <character> there", the alias tools, goto for immortals, and
// builder travel for a character the core lets travel.

import { useEffect, useState } from "preact/hooks";
import type { BuilderGates, CopiedRoute, IntentSink, RoomDetails as RoomDoc } from "../../core/intents";
import { TRAVEL_HERE } from "../builder-access/strings";
import { asker } from "./mapData";
import {
  ALIAS_HINT,
  ALIAS_NAME,
  COPY_FAILED,
  COPY_FOR_GAME,
  copiedText,
  DEATHTRAP_BLOCKED,
  PICK_A_ROOM,
  SAVE_ALIAS,
  WALK_NOTE,
} from "./strings";

export interface RoomDetailsProps {
  core: IntentSink;
  room: number | null;
  window?: string;
  /** Changes whenever the map state may have changed the route. */
  tick: number;
  /** A walk or a goto started: the window closes (unless it is popped out). */
  onDone: () => void;
  /** Writes the clipboard; rejects without clipboard access. */
  copy?: (text: string) => Promise<void>;
}

const defaultCopy = (text: string) =>
  typeof navigator !== "undefined" && navigator.clipboard ? navigator.clipboard.writeText(text) : Promise.reject(new Error("no clipboard"));

export function RoomDetails({ core, room, window, tick, onDone, copy = defaultCopy }: RoomDetailsProps) {
  const [doc, setDoc] = useState<RoomDoc | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [name, setName] = useState("");
  const [note, setNote] = useState<{ text: string; box?: string } | null>(null);
  const ask = asker(core);
  const withWindow = window ? { window } : {};

  useEffect(() => {
    if (room == null) return setDoc(null);
    try {
      setDoc(ask({ op: "map.room", room, ...withWindow }) as RoomDoc);
      setError(null);
    } catch (e) {
      setDoc(null);
      setError(e instanceof Error ? e.message : String(e));
    }
  }, [room, window, tick, core]);
  useEffect(() => setNote(null), [room, window]);
  let travel = false;
  if (doc) {
    // Without a window the core answers for the character the map follows.
    try {
      travel = (ask({ op: "builder.gates", ...withWindow }) as BuilderGates).travel === true;
    } catch {
      travel = false;
    }
  }

  if (room == null)
    return (
      <p class="room-details empty" data-testid="room-details">
        {PICK_A_ROOM}
      </p>
    );
  if (!doc)
    return (
      <p class="room-details error" role="alert" data-testid="room-details">
        {error}
      </p>
    );

  const attempt = (doc: object, after?: (answer: { ok?: boolean; error?: string; message?: string }) => void) => {
    try {
      const answer = ask(doc) as { ok?: boolean; error?: string; message?: string };
      if (answer && answer.ok === false && answer.error) setNote({ text: answer.error });
      else after?.(answer);
    } catch (e) {
      setNote({ text: e instanceof Error ? e.message : String(e) });
    }
  };
  const onCopy = () => {
    let copied: CopiedRoute;
    try {
      copied = ask({ op: "map.copyRoute", to: room, ...withWindow }) as CopiedRoute;
    } catch (e) {
      return setNote({ text: e instanceof Error ? e.message : String(e) });
    }
    const aliasName = name.trim() || "<name>";
    copy(copied.text).then(
      () => setNote({ text: copiedText(copied.count, aliasName) }),
      () => setNote({ text: COPY_FAILED, box: copied.text }),
    );
  };

  return (
    <section class="room-details" data-testid="room-details" aria-live="polite">
      <h3 data-testid="room-name">{doc.name}</h3>
      <p class="room-zone-line">{doc.zoneLine}</p>
      <p class="room-exits">{doc.exitsLine}</p>
      {doc.deathtrap && (
        <p class="room-deathtrap" role="alert">
          {DEATHTRAP_BLOCKED}
        </p>
      )}
      {doc.goto && (
        <div class="room-goto">
          <button type="button" data-testid="room-goto" onClick={() => attempt({ op: "map.goto", room, ...withWindow }, onDone)}>
            {doc.goto.label}
          </button>
          <p class="hint">{doc.goto.note}</p>
        </div>
      )}
      {travel && (
        <div class="room-travel">
          <button
            type="button"
            data-testid="room-travel"
            onClick={() =>
              attempt(
                { op: "builder.travel", kind: "room", vnum: room, ...withWindow },
                (a) => a.ok === false && setNote({ text: a.message ?? "" }),
              )
            }
          >
            {TRAVEL_HERE}
          </button>
        </div>
      )}
      {doc.message && (
        <p class="room-message" data-testid="room-message">
          {doc.message}
        </p>
      )}
      {doc.route && (
        <div class="room-route">
          <p data-testid="route-summary">{doc.route.summary}</p>
          {doc.route.steps > 0 && (
            <>
              <button
                type="button"
                class="primary"
                data-testid="walk-there"
                onClick={() => attempt({ op: "map.walk", to: room, ...withWindow }, onDone)}
              >
                {doc.route.walkLabel}
              </button>
              <div class="alias-tools">
                <label>
                  {ALIAS_NAME}
                  <input type="text" data-testid="alias-name" value={name} maxLength={63} onInput={(e) => setName(e.currentTarget.value)} />
                </label>
                <button
                  type="button"
                  data-testid="save-alias"
                  onClick={() => attempt({ op: "map.saveRoute", name, to: room, ...withWindow }, (a) => setNote({ text: a.message ?? "" }))}
                >
                  {SAVE_ALIAS}
                </button>
                <button type="button" data-testid="copy-alias" onClick={onCopy}>
                  {COPY_FOR_GAME}
                </button>
              </div>
              <p class="hint">{ALIAS_HINT}</p>
              <p class="hint">{WALK_NOTE}</p>
            </>
          )}
        </div>
      )}
      {note && (
        <div class="room-note" role="status" data-testid="room-note">
          <p>{note.text}</p>
          {note.box !== undefined && (
            <textarea readOnly rows={2} value={note.box} data-testid="copy-fallback" onFocus={(e) => e.currentTarget.select()} />
          )}
        </div>
      )}
    </section>
  );
}
