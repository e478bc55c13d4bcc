// The "Builder access" dialog: the builder permission list of the chosen high-level
// character's engine, and grant, revoke and zone-owner changes. The core checks the gate,
// the names and zones, and the engine's answers; this draws its "builderAccess" answers.
// One request runs at a time, and when the character's session changes (state, epoch,
// name, level, the access feature) the shown list is dropped and older answers ignored.

import { useEffect, useRef, useState } from "preact/hooks";
import type { BuilderAccessRow, IntentSink } from "../../core/intents";
import type { CharacterWindowInfo, MapEvent } from "../../core/events";
import type { EventBus } from "../../platform/eventBus";
import type { SessionStore } from "../session";
import { Modal } from "../shared";
import { useAccessGated } from "./gates";
import {
  APPLY,
  BUILDER_ACCESS,
  CHANGE,
  CHANGE_LABELS,
  CHARACTER,
  CLOSE,
  COLUMNS,
  grantedAtText,
  KNOWN_ZONES,
  LOADING,
  NOT_GATED,
  OWNER_NAME_HINT,
  PLAYER_NAME,
  RELOAD,
  SCOPE,
  WORKING,
  ZONE,
} from "./strings";
import "./builder-access.css";

type AccessEvent = Extract<MapEvent, { type: "builderAccess" }>;
type Change = keyof typeof CHANGE_LABELS;

export interface BuilderAccessDialogProps {
  core: IntentSink;
  bus: EventBus<unknown>;
  store: SessionStore;
  windows: readonly CharacterWindowInfo[];
  /** The focused window: its character is chosen first when it may administer access. */
  focus: string | null;
  onClose: () => void;
}

/** What the shown data belongs to; a change drops it. */
function contextOf(store: SessionStore, win: CharacterWindowInfo | undefined): string {
  if (!win) return "";
  const view = store.get(win.id);
  const snap = (view.snap ?? {}) as Record<string, unknown>;
  const status = (snap.status ?? {}) as Record<string, unknown>;
  const features = (snap.engineFeatures ?? {}) as Record<string, { status?: unknown } | undefined>;
  return JSON.stringify([
    win.id,
    view.generation,
    win.target,
    snap.state,
    snap.epoch,
    status.name,
    status.level,
    features["builder.access"]?.status,
  ]);
}

function useContext(store: SessionStore, win: CharacterWindowInfo | undefined): string {
  const [key, setKey] = useState(() => contextOf(store, win));
  useEffect(() => {
    const update = () => setKey(contextOf(store, win));
    update();
    return store.subscribe(update);
  }, [store, win]);
  return key;
}

interface Shown {
  rows: BuilderAccessRow[];
  zones: number[];
  emptyText?: string;
}

export function BuilderAccessDialog({ core, bus, store, windows, focus, onClose }: BuilderAccessDialogProps) {
  const gated = useAccessGated(core, store, windows);
  const [chosen, setChosen] = useState<string | null>(null);
  const windowId = chosen && gated.includes(chosen) ? chosen : focus && gated.includes(focus) ? focus : (gated[0] ?? null);
  const win = windows.find((w) => w.id === windowId);
  const context = useContext(store, win);

  const [shown, setShown] = useState<Shown | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const [lockedText, setLockedText] = useState<string | null>(null);
  const [busy, setBusy] = useState<"load" | "change" | null>(null);
  const [change, setChange] = useState<Change>("grant");
  const [name, setName] = useState("");
  const [zone, setZone] = useState("");
  /** The context of the request in flight; answers for any other are ignored. */
  const waiting = useRef<string | null>(null);
  const contextNow = useRef(context);
  contextNow.current = context;

  const ask = (doc: object): { ok?: boolean; error?: string; locked?: boolean } => {
    try {
      return core.intent(doc as never) as { ok?: boolean; error?: string; locked?: boolean };
    } catch (e) {
      return { ok: false, error: e instanceof Error ? e.message : String(e) };
    }
  };

  const load = () => {
    if (!windowId || waiting.current) return;
    setError(null);
    const answer = ask({ op: "builder.access.list", window: windowId });
    if (answer.ok === false) return setError(answer.error ?? null);
    waiting.current = contextNow.current;
    setBusy("load");
  };

  // A new context starts over: nothing shown, nothing awaited, the list asked for again.
  useEffect(() => {
    waiting.current = null;
    setShown(null);
    setError(null);
    setNotice(null);
    setLockedText(null);
    setBusy(null);
    if (windowId) load();
  }, [context]);

  useEffect(
    () =>
      bus.subscribe((event) => {
        const e = event as AccessEvent;
        if (e?.type !== "builderAccess" || e.window !== windowId) return;
        if (waiting.current === null || waiting.current !== contextNow.current) return;
        waiting.current = null;
        setBusy(null);
        setLockedText(e.locked ? (e.lockedText ?? null) : null);
        if (e.ok) {
          setShown({ rows: e.rows ?? [], zones: e.zones ?? [], emptyText: e.emptyText });
          setNotice(e.notice ?? null);
          setError(null);
        } else {
          setError(e.error ?? null);
          setNotice(null);
          // A failed reload leaves nothing trustworthy to show.
          if (e.locked) setShown(null);
        }
      }),
    [bus, windowId],
  );

  const onSubmit = (e: Event) => {
    e.preventDefault();
    if (!windowId || waiting.current) return;
    setNotice(null);
    const zoneText = zone.trim();
    const doc =
      change === "owner"
        ? {
            op: "builder.access.change",
            window: windowId,
            change,
            name: name.trim(),
            zone: /^\d{1,3}$/.test(zoneText) ? Number(zoneText) : -1,
          }
        : {
            op: "builder.access.change",
            window: windowId,
            change,
            name: name.trim(),
            scope: zoneText.toLowerCase() === "all" ? "all" : zoneText,
          };
    const answer = ask(doc);
    if (answer.ok === false) {
      setError(answer.error ?? null);
      return;
    }
    setError(null);
    waiting.current = contextNow.current;
    setBusy("change");
  };

  if (!windowId) {
    return (
      <Modal title={BUILDER_ACCESS} onClose={onClose} class="builder-access" testId="builder-access">
        <p class="builder-access-status" role="status" data-testid="access-not-gated">
          {NOT_GATED}
        </p>
        <div class="modal-buttons">
          <button type="button" onClick={onClose}>
            {CLOSE}
          </button>
        </div>
      </Modal>
    );
  }

  const gatedWindows = windows.filter((w) => gated.includes(w.id));
  return (
    <Modal title={BUILDER_ACCESS} onClose={onClose} class="builder-access" testId="builder-access">
      {gatedWindows.length > 1 && (
        <label class="access-character">
          {CHARACTER}
          <select data-testid="access-character" value={windowId} onChange={(e) => setChosen(e.currentTarget.value)}>
            {gatedWindows.map((w) => (
              <option key={w.id} value={w.id}>
                {w.displayName}
              </option>
            ))}
          </select>
        </label>
      )}
      <div class="access-status" role="status" aria-live="polite">
        {busy && <p data-testid="access-busy">{busy === "load" ? LOADING : WORKING}</p>}
        {notice && <p data-testid="access-notice">{notice}</p>}
      </div>
      {error && (
        <p class="access-error" role="alert" data-testid="access-error">
          {error}
        </p>
      )}
      {lockedText && (
        <p class="access-locked" role="alert" data-testid="access-locked">
          {lockedText}
        </p>
      )}
      {shown && (
        <>
          <table class="access-table" data-testid="access-table">
            <thead>
              <tr>
                {COLUMNS.map((c) => (
                  <th key={c} scope="col">
                    {c}
                  </th>
                ))}
              </tr>
            </thead>
            <tbody>
              {shown.rows.map((r) => (
                <tr key={`${r.name}:${r.scope}:${r.owner}`} data-testid="access-row">
                  <td>{r.name}</td>
                  <td>{r.scopeText}</td>
                  <td>{r.typeText}</td>
                  <td>{r.grantorText}</td>
                  <td>{grantedAtText(r.grantedAt)}</td>
                </tr>
              ))}
            </tbody>
          </table>
          {shown.rows.length === 0 && shown.emptyText && <p data-testid="access-empty">{shown.emptyText}</p>}
          {shown.zones.length > 0 && (
            <p class="access-zones" data-testid="access-zones">
              {KNOWN_ZONES}: {shown.zones.join(", ")}
            </p>
          )}
        </>
      )}
      <form class="access-change" data-testid="access-form" onSubmit={onSubmit}>
        <label>
          {CHANGE}
          <select data-testid="access-change" value={change} onChange={(e) => setChange(e.currentTarget.value as Change)}>
            {(Object.keys(CHANGE_LABELS) as Change[]).map((c) => (
              <option key={c} value={c}>
                {CHANGE_LABELS[c]}
              </option>
            ))}
          </select>
        </label>
        <label>
          {PLAYER_NAME}
          <input
            type="text"
            data-testid="access-name"
            value={name}
            maxLength={19}
            title={change === "owner" ? OWNER_NAME_HINT : undefined}
            onInput={(e) => setName(e.currentTarget.value)}
          />
        </label>
        <label>
          {change === "owner" ? ZONE : SCOPE}
          <input type="text" data-testid="access-zone" value={zone} maxLength={3} onInput={(e) => setZone(e.currentTarget.value)} />
        </label>
        <button type="submit" class="primary" data-testid="access-apply" disabled={busy !== null || lockedText !== null}>
          {APPLY}
        </button>
      </form>
      <div class="modal-buttons">
        <button type="button" data-testid="access-reload" disabled={busy !== null} onClick={load}>
          {RELOAD}
        </button>
        <button type="button" onClick={onClose}>
          {CLOSE}
        </button>
      </div>
    </Modal>
  );
}
