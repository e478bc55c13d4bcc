// The "Account sync & backup" section of the Settings window: syncing the setup through a
// character's game account, and backing it up to a file, as text or from the desktop
// client's backup file. The core makes, checks and restores the backup; this view asks the
// player, runs the account requests and shows the core's messages as they come.

import { useEffect, useRef, useState } from "preact/hooks";
import type { WindowsDocument } from "../../core/events";
import type { BackupInfo, BackupMade, IntentSink } from "../../core/intents";
import type { EventBus } from "../../platform/eventBus";
import { invoke, type KestrelShell } from "../../platform/shell";
import type { SessionStore } from "../session";
import * as T from "./backupStrings";

export interface BackupSettingsProps {
  core: IntentSink;
  /** The core's events: account requests answer through them. */
  bus: EventBus<unknown>;
  /** The desktop shell (desktop mode): the backup files. */
  shell?: KestrelShell;
  windows?: WindowsDocument;
  store?: SessionStore;
}

const message = (error: unknown) => (error instanceof Error ? error.message : String(error));

let nextRequest = 0;

/** An account request of a session; resolves with the reply package's data. */
export function accountRequest(
  core: IntentSink,
  bus: EventBus<unknown>,
  session: string,
  method: string,
  reply: string,
  params: object = {},
): Promise<Record<string, unknown>> {
  const requestId = `backup-sync-${++nextRequest}`;
  return new Promise((resolve, reject) => {
    const off = bus.subscribe((event) => {
      const e = event as { type?: string; requestId?: unknown; ok?: boolean; data?: unknown; error?: unknown };
      if (e?.type !== "requestDone" || e.requestId !== requestId) return;
      off();
      if (e.ok) resolve((e.data ?? {}) as Record<string, unknown>);
      else reject(new Error(String(e.error ?? "")));
    });
    try {
      core.intent({ op: "session.accountRequest", session, method, reply, params, requestId });
    } catch (error) {
      off();
      reject(error instanceof Error ? error : new Error(String(error)));
    }
  });
}

/** A question before a destructive step: a modal dialog with its confirming button. */
interface Question {
  title: string;
  lines: string[];
  button: string;
  run: () => Promise<void> | void;
}

function Confirm({ question, onCancel }: { question: Question; onCancel: () => void }) {
  const cancel = useRef<HTMLButtonElement>(null);
  useEffect(() => cancel.current?.focus(), []);
  return (
    <div
      class="backup-confirm"
      role="alertdialog"
      aria-modal="true"
      aria-label={question.title}
      onKeyDown={(e) => {
        if (e.key === "Escape") {
          e.stopPropagation();
          onCancel();
        }
      }}
    >
      <h3>{question.title}</h3>
      {question.lines.map((line) => (
        <p key={line}>{line}</p>
      ))}
      <div class="setting-buttons">
        <button type="button" class="danger" onClick={() => void question.run()}>
          {question.button}
        </button>
        <button type="button" ref={cancel} onClick={onCancel}>
          {T.CANCEL}
        </button>
      </div>
    </div>
  );
}

interface Account {
  account: string;
  settings?: string;
  saved?: string;
}

/** Who is asked: the session and the connection and character it had then. */
interface Identity {
  session: string;
  epoch: unknown;
  name: string;
}

function AccountSync({
  core,
  bus,
  windows,
  store,
  ask,
}: Required<Omit<BackupSettingsProps, "shell">> & { ask: (q: Question | null) => void }) {
  const ordered = windows.order.flatMap((id) => windows.windows.filter((w) => w.id === id));
  const initial = windows.focus ?? windows.master ?? ordered[0]?.id ?? "";
  const [chosen, setChosen] = useState(initial);
  const session = ordered.some((w) => w.id === chosen) ? chosen : (ordered[0]?.id ?? "");
  const [, setTick] = useState(0);
  useEffect(() => store.subscribe((id) => id === session && setTick((n) => n + 1)), [store, session]);
  const snap = session ? store.get(session).snap : null;
  const status = snap?.status as { name?: string; account?: string } | null | undefined;
  const identity: Identity | null =
    snap && snap.state === "connected" && status && typeof status.name === "string"
      ? { session, epoch: snap.epoch, name: status.name }
      : null;
  const identityKey = identity ? `${identity.session}|${String(identity.epoch)}|${identity.name}|${status?.account ?? ""}` : "";

  const [account, setAccount] = useState<Account | null>(null);
  const [note, setNote] = useState("");
  const [error, setError] = useState("");
  const [working, setWorking] = useState(false);
  const [canUndo, setCanUndo] = useState(false);
  const latest = useRef(0);

  /** Account.Get, then the account's settings; null when the character has no account. */
  const fetchAccount = async (who: Identity): Promise<Account | null> => {
    const data = await accountRequest(core, bus, who.session, "Account.Get", "Account.Data");
    if (typeof data.account !== "string" || !data.account) return null;
    const stored = await accountRequest(core, bus, who.session, "Account.ClientSettings.Get", "Account.ClientSettings");
    return {
      account: data.account,
      settings: typeof stored.settings === "string" ? stored.settings : undefined,
      saved: typeof stored.saved === "string" ? stored.saved : undefined,
    };
  };

  const refresh = () => {
    const mine = ++latest.current;
    setAccount(null);
    setError("");
    setNote("");
    if (!identity) return;
    fetchAccount(identity).then(
      (found) => {
        if (mine !== latest.current) return;
        if (found) setAccount(found);
        else setNote(T.NO_ACCOUNT);
      },
      (e: unknown) => mine === latest.current && setError(message(e)),
    );
  };
  useEffect(refresh, [identityKey]);

  const sameIdentity = (who: Identity) => {
    const now = store.get(who.session).snap;
    const name = (now?.status as { name?: string } | null | undefined)?.name;
    return now?.state === "connected" && now.epoch === who.epoch && name === who.name;
  };

  const run = async (direction: "to" | "from") => {
    if (!identity || !account) return;
    const who = identity;
    setWorking(true);
    setError("");
    setNote("");
    try {
      const current = await fetchAccount(who);
      if (!current || current.account !== account.account) throw new Error(T.CHANGED_ACCOUNTS);
      setAccount(current);
      if (direction === "to") {
        const made = core.intent({ op: "backup.syncCheck", direction: "to" }) as BackupInfo & { text: string };
        ask({
          title: T.toTitle(current.account),
          lines: [T.TO_TEXT, T.summarySaved(made.summary, T.dateText(made.saved))],
          button: T.TO_BUTTON,
          run: () =>
            confirmed(who, async () => {
              const reply = await accountRequest(core, bus, who.session, "Account.ClientSettings.Set", "Account.ClientSettings", {
                settings: made.text,
              });
              setAccount({
                account: current.account,
                settings: typeof reply.settings === "string" ? reply.settings : made.text,
                saved: typeof reply.saved === "string" ? reply.saved : undefined,
              });
              setNote(T.syncedTo(current.account));
            }),
        });
      } else {
        const info = core.intent({ op: "backup.syncCheck", direction: "from", text: current.settings }) as BackupInfo;
        ask({
          title: T.fromTitle(current.account),
          lines: [T.FROM_TEXT, T.summarySaved(info.summary, T.dateText(info.saved))],
          button: T.FROM_BUTTON,
          run: () =>
            confirmed(who, async () => {
              const again = await fetchAccount(who);
              if (!again || again.account !== current.account || again.settings !== current.settings) {
                throw new Error(T.STORED_CHANGED);
              }
              core.intent({ op: "backup.restore", text: again.settings ?? "", keepUndo: true });
              setCanUndo(true);
              setNote(T.loadedFrom(current.account));
            }),
        });
      }
    } catch (e) {
      setError(message(e));
    } finally {
      setWorking(false);
    }
  };

  const confirmed = async (who: Identity, step: () => Promise<void>) => {
    ask(null);
    if (!sameIdentity(who)) {
      setError(T.CHANGED_CHARACTER);
      return;
    }
    setWorking(true);
    try {
      await step();
    } catch (e) {
      setError(message(e));
    } finally {
      setWorking(false);
    }
  };

  const undo = () => {
    setError("");
    try {
      core.intent({ op: "backup.undo" });
      setCanUndo(false);
      setNote(T.UNDONE);
    } catch (e) {
      setError(message(e));
    }
  };

  return (
    <fieldset data-testid="account-sync">
      <legend>{T.SYNC_TITLE}</legend>
      <p class="setting-hint">{T.SYNC_HINT}</p>
      {ordered.length > 0 && (
        <div class="setting">
          <label>
            {T.CHARACTER}{" "}
            <select value={session} onChange={(e) => setChosen(e.currentTarget.value)}>
              {ordered.map((w) => (
                <option key={w.id} value={w.id}>
                  {w.displayName}
                </option>
              ))}
            </select>
          </label>
          <button type="button" onClick={refresh} disabled={!identity || working}>
            {T.REFRESH}
          </button>
        </div>
      )}
      <p class="setting-status" data-testid="account-line">
        {!identity
          ? T.LOG_IN_FIRST
          : account
            ? account.settings
              ? T.accountSynced(account.account, T.dateText(account.saved))
              : T.accountEmpty(account.account)
            : ""}
      </p>
      <div class="setting-buttons">
        {identity && account && (
          <button type="button" disabled={working} onClick={() => void run("to")}>
            {T.SYNC_TO}
          </button>
        )}
        {identity && account?.settings && (
          <button type="button" disabled={working} onClick={() => void run("from")}>
            {T.SYNC_FROM}
          </button>
        )}
        {canUndo && (
          <button type="button" disabled={working} onClick={undo}>
            {T.UNDO}
          </button>
        )}
      </div>
      {working && <p class="setting-status">{T.WORKING}</p>}
      {error && (
        <p class="setting-error" role="alert">
          {error}
        </p>
      )}
      {note && (
        <p class="setting-status" role="status">
          {note}
        </p>
      )}
    </fieldset>
  );
}

interface FoundFile {
  path: string;
  text: string;
  saved: string;
}

/** A backup file of the shell, when it exists and holds a valid backup. */
async function readFile(core: IntentSink, shell: KestrelShell, command: string): Promise<FoundFile | null> {
  try {
    const file = await invoke<{ path?: unknown; text?: unknown } | null>(shell, command);
    if (!file || typeof file.text !== "string" || typeof file.path !== "string") return null;
    const info = core.intent({ op: "backup.check", text: file.text }) as BackupInfo;
    return { path: file.path, text: file.text, saved: info.saved };
  } catch {
    return null;
  }
}

export function BackupSettings({ core, bus, shell, windows, store }: BackupSettingsProps) {
  const [question, ask] = useState<Question | null>(null);
  const [status, setStatus] = useState("");
  const [boxOpen, setBoxOpen] = useState(false);
  const [boxText, setBoxText] = useState("");
  const [current, setCurrent] = useState<FoundFile | null>(null);
  const [older, setOlder] = useState<FoundFile | null>(null);
  const chooser = useRef<HTMLInputElement>(null);

  const readFiles = () => {
    if (!shell) return;
    void readFile(core, shell, "backup_read").then(setCurrent);
    void readFile(core, shell, "backup_read_old_client").then(setOlder);
  };
  useEffect(readFiles, [core, shell]);

  /** Asks before restoring a text the core accepted; shows the core's refusal otherwise. */
  const offer = (text: string, op: "backup.restore" | "backup.importOld" = "backup.restore") => {
    let info: BackupInfo;
    try {
      info = core.intent({ op: "backup.check", text }) as BackupInfo;
    } catch (e) {
      setStatus(message(e));
      return;
    }
    ask({
      title: T.RESTORE_TITLE,
      lines: [T.restoreHolds(T.dateText(info.saved), info.summary), T.RESTORE_TEXT],
      button: T.RESTORE_BUTTON,
      run: () => {
        ask(null);
        try {
          core.intent({ op, text });
          setStatus(T.RESTORED);
          setBoxOpen(false);
        } catch (e) {
          setStatus(message(e));
        }
      },
    });
  };

  const make = (): BackupMade | null => {
    try {
      return core.intent({ op: "backup.make" }) as BackupMade;
    } catch (e) {
      setStatus(message(e));
      return null;
    }
  };

  const download = () => {
    try {
      const made = core.intent({ op: "backup.make" }) as BackupMade;
      const url = URL.createObjectURL(new Blob([made.text], { type: "application/json" }));
      const link = document.createElement("a");
      link.href = url;
      link.download = made.fileName;
      link.click();
      setTimeout(() => URL.revokeObjectURL(url), 1000);
      setStatus(T.DOWNLOAD_STARTED);
    } catch {
      setStatus(T.DOWNLOAD_FAILED);
    }
  };

  const copy = async () => {
    const made = make();
    if (!made) return;
    try {
      if (!navigator.clipboard?.writeText) throw new Error("no clipboard");
      await navigator.clipboard.writeText(made.text);
      setStatus(T.COPIED);
    } catch {
      setBoxText(made.text);
      setBoxOpen(true);
      setStatus(T.SELECT_AND_COPY);
    }
  };

  const chosenFile = async (file: File | undefined) => {
    if (!file) return;
    if (file.size > 5 * 1024 * 1024) {
      setStatus(T.FILE_TOO_LARGE);
      return;
    }
    let text: string;
    try {
      text = await file.text();
    } catch (e) {
      setStatus((e instanceof Error && e.message) || T.FILE_UNREADABLE);
      return;
    }
    offer(text);
  };

  return (
    <div class="backup-settings" data-testid="backup-settings">
      {windows && store && <AccountSync core={core} bus={bus} windows={windows} store={store} ask={ask} />}
      <fieldset>
        <legend>{T.BACKUP_TITLE}</legend>
        <p class="setting-hint">{T.BACKUP_HINT}</p>
        <p class="setting-hint">
          {!shell ? T.BROWSER_NOTE : current ? T.backupFileAt(current.path, T.dateText(current.saved)) : T.BACKUP_FILE_NEXT}
        </p>
        <div class="setting-buttons">
          {shell && current && (
            <button type="button" onClick={() => offer(current.text)}>
              {T.RESTORE_FILE_BACKUP}
            </button>
          )}
          {shell && older && (
            <button type="button" title={older.path} onClick={() => offer(older.text, "backup.importOld")}>
              {T.IMPORT_OLD}
            </button>
          )}
          <button type="button" onClick={download}>
            {T.DOWNLOAD}
          </button>
          <button type="button" onClick={() => chooser.current?.click()}>
            {T.RESTORE_FROM_FILE}
          </button>
          <button type="button" onClick={() => void copy()}>
            {T.COPY_TEXT}
          </button>
          <button type="button" aria-expanded={boxOpen} onClick={() => setBoxOpen(!boxOpen)}>
            {boxOpen ? T.HIDE : T.RESTORE_FROM_TEXT}
          </button>
          <input
            ref={chooser}
            type="file"
            accept="application/json,.json"
            hidden
            data-testid="backup-file"
            onChange={(e) => {
              const input = e.currentTarget;
              void chosenFile(input.files?.[0]).finally(() => (input.value = ""));
            }}
          />
        </div>
        {status && (
          <p class="setting-status" role="status" data-testid="backup-status">
            {status}
          </p>
        )}
        {boxOpen && (
          <div class="backup-text">
            <textarea
              aria-label={T.PASTE_PLACEHOLDER}
              placeholder={T.PASTE_PLACEHOLDER}
              value={boxText}
              rows={8}
              spellcheck={false}
              onInput={(e) => setBoxText(e.currentTarget.value)}
            />
            <button type="button" disabled={!boxText.trim()} onClick={() => offer(boxText)}>
              {T.RESTORE_THIS}
            </button>
          </div>
        )}
      </fieldset>
      {question && <Confirm question={question} onCancel={() => ask(null)} />}
    </div>
  );
}
