// The desktop main window's start-up offer: when the client starts without any automation
// store (a new computer, or cleared storage), it looks for the backup file the client keeps
// in the Documents folder, else for the older client's, and offers to restore it. The core
// decides whether to offer (once per start) and checks and restores the text.

import { useEffect, useState } from "preact/hooks";
import type { IntentSink } from "../../core/intents";
import { errorText, invoke, type KestrelShell } from "../../platform/shell";
import {
  backupFound,
  IMPORT_THEM,
  IMPORTED,
  oldClientFound,
  RESTORE_IT,
  RESTORED,
  START_FRESH,
  UNKNOWN_DATE,
  withSummary,
} from "./strings";
import "./backup-offer.css";

interface Found {
  text: string;
  oldClient: boolean;
  saved: string;
  summary: string;
}

interface FileAnswer {
  path?: string;
  text?: string;
}

type Ask = (doc: object) => unknown;

function dateText(iso: string): string {
  const date = iso ? new Date(iso) : null;
  return date && !Number.isNaN(date.getTime()) ? date.toLocaleString() : UNKNOWN_DATE;
}

/** The first backup file that reads as a backup: ours, else the older client's. */
async function findBackup(shell: KestrelShell, ask: Ask): Promise<Found | null> {
  for (const [command, oldClient] of [
    ["backup_read", false],
    ["backup_read_old_client", true],
  ] as const) {
    const file = await invoke<FileAnswer | null>(shell, command).catch(() => null);
    if (!file || typeof file.text !== "string") continue;
    try {
      const checked = ask({ op: "backup.check", text: file.text }) as { saved?: string; summary?: string };
      return { text: file.text, oldClient, saved: checked.saved ?? "", summary: checked.summary ?? "" };
    } catch {
      // Not a backup this client can read: try the next file, else offer nothing.
    }
  }
  return null;
}

export interface StartupBackupOfferProps {
  core: IntentSink;
  shell: KestrelShell;
  /** Shows the main window's banner. */
  banner: (text: string) => void;
}

export function StartupBackupOffer({ core, shell, banner }: StartupBackupOfferProps) {
  const [found, setFound] = useState<Found | null>(null);
  const [error, setError] = useState<string | null>(null);
  const ask: Ask = (doc) => core.intent(doc as Parameters<IntentSink["intent"]>[0]);

  useEffect(() => {
    let live = true;
    const answer = ask({ op: "backup.startupOffer" }) as { offer?: boolean } | null;
    if (answer?.offer === true) {
      void findBackup(shell, ask).then((backup) => {
        if (live) setFound(backup);
      });
    }
    return () => {
      live = false;
    };
  }, [core, shell]);

  if (!found) return null;

  const restore = () => {
    try {
      ask({ op: found.oldClient ? "backup.importOld" : "backup.restore", text: found.text });
      setFound(null);
      banner(found.oldClient ? IMPORTED : RESTORED);
    } catch (e) {
      setError(errorText(e));
    }
  };
  const date = dateText(found.saved);
  const message = withSummary(found.oldClient ? oldClientFound(date) : backupFound(date), found.summary);

  return (
    <div class="backup-offer" role="region" aria-label={message} data-testid="backup-offer">
      <p class="backup-offer-text">{message}</p>
      <div class="backup-offer-buttons">
        <button type="button" data-testid="backup-offer-restore" onClick={restore}>
          {found.oldClient ? IMPORT_THEM : RESTORE_IT}
        </button>
        <button type="button" data-testid="backup-offer-dismiss" onClick={() => setFound(null)}>
          {START_FRESH}
        </button>
      </div>
      {error && (
        <p class="backup-offer-error" role="alert">
          {error}
        </p>
      )}
    </div>
  );
}
