// The update controls at the top of "General": in the desktop client a check for a newer
// version through the shell ("update_check") and its installation ("update_install",
// which restarts the client); in a browser the version and how new versions arrive.

import { useState } from "preact/hooks";
import { invoke, type KestrelShell } from "../../platform/shell";
import type { UpdateInfo } from "../update-bar";
import {
  BROWSER_CLIENT,
  browserNote,
  CHECK_FOR_UPDATES,
  CHECKING,
  couldNot,
  NEWEST_VERSION,
  thisVersion,
  UPDATE_AND_RESTART,
  UPDATE_RESTARTS,
  UPDATES,
  UPDATING,
  versionAvailable,
} from "./strings";

type Outcome = { kind: "newest" } | { kind: "found"; info: UpdateInfo } | { kind: "failed"; installing: boolean; error: string };

export function UpdateSettings({ version, shell }: { version: string; shell?: KestrelShell }) {
  const [busy, setBusy] = useState<"checking" | "installing" | null>(null);
  const [outcome, setOutcome] = useState<Outcome | null>(null);
  const [found, setFound] = useState<UpdateInfo | null>(null);

  if (!shell) {
    return (
      <fieldset data-testid="browser-client">
        <legend>{BROWSER_CLIENT}</legend>
        <p>{browserNote(version)}</p>
      </fieldset>
    );
  }

  const check = () => {
    setBusy("checking");
    setOutcome(null);
    invoke<UpdateInfo | null>(shell, "update_check").then(
      (info) => {
        setBusy(null);
        const offered = info && typeof info.version === "string" ? info : null;
        setFound(offered);
        setOutcome(offered ? { kind: "found", info: offered } : { kind: "newest" });
      },
      (error: unknown) => {
        setBusy(null);
        setFound(null);
        setOutcome({ kind: "failed", installing: false, error: String(error) });
      },
    );
  };
  const install = () => {
    setBusy("installing");
    invoke(shell, "update_install").then(
      // On success the client restarts; should it answer anyway, the section waits for that.
      () => {},
      (error: unknown) => {
        setBusy(null);
        setOutcome({ kind: "failed", installing: true, error: String(error) });
      },
    );
  };

  return (
    <fieldset data-testid="updates">
      <legend>{UPDATES}</legend>
      <p>{thisVersion(version)}</p>
      <div class="setting">
        <button type="button" disabled={busy !== null} onClick={check}>
          {busy === "checking" ? CHECKING : CHECK_FOR_UPDATES}
        </button>
      </div>
      <div role="status" data-testid="update-outcome">
        {outcome?.kind === "newest" && <p>{NEWEST_VERSION}</p>}
        {outcome?.kind === "failed" && <p class="setting-error">{couldNot(outcome.installing, outcome.error)}</p>}
        {outcome?.kind === "found" && (
          <p>
            <strong>{versionAvailable(outcome.info.version)}</strong> {outcome.info.notes || UPDATE_RESTARTS}
          </p>
        )}
      </div>
      {found && outcome?.kind === "found" && (
        <div class="setting">
          <button type="button" disabled={busy !== null} onClick={install}>
            {busy === "installing" ? UPDATING : UPDATE_AND_RESTART}
          </button>
        </div>
      )}
    </fieldset>
  );
}
