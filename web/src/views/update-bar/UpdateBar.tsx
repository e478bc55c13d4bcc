// The main window's update bar: 4 s after the main window starts it asks the shell once
// whether a newer version is offered ("update_check"; a failure is ignored) and, when one
// is, offers to install it ("update_install", which restarts the client) or to hide the
// bar for the rest of the run.

import { useEffect, useState } from "preact/hooks";
import { invoke, type KestrelShell } from "../../platform/shell";
import { LATER, RESTART_AND_UPDATE, UPDATE_DEFAULT_NOTE, UPDATE_SYSTEM_NOTE, UPDATING, versionReady } from "./strings";
import "./update-bar.css";

/** The answer of "update_check" when a newer version is offered. */
export interface UpdateInfo {
  version: string;
  current: string;
  notes: string;
  /** False when this copy cannot replace itself (installed for the whole computer). */
  installable?: boolean;
}

export const UPDATE_CHECK_DELAY_MS = 4000;

export function UpdateBar({ shell, delayMs = UPDATE_CHECK_DELAY_MS }: { shell: KestrelShell; delayMs?: number }) {
  const [info, setInfo] = useState<UpdateInfo | null>(null);
  const [hidden, setHidden] = useState(false);
  const [installing, setInstalling] = useState(false);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    let live = true;
    const timer = setTimeout(() => {
      invoke<UpdateInfo | null>(shell, "update_check").then(
        (found) => {
          if (live && found && typeof found.version === "string") setInfo(found);
        },
        () => {},
      );
    }, delayMs);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [shell, delayMs]);

  if (!info || hidden) return null;
  const installable = info.installable !== false;
  const install = () => {
    setInstalling(true);
    setError(null);
    invoke(shell, "update_install").then(
      // On success the client restarts; should it answer anyway, the bar waits for that.
      () => {},
      (failure: unknown) => {
        setError(String(failure));
        setInstalling(false);
      },
    );
  };
  return (
    <section class="update-bar" data-testid="update-bar" aria-label={versionReady(info.version)}>
      <p class="update-bar-text">
        <strong>{versionReady(info.version)}</strong>{" "}
        {installable ? info.notes || UPDATE_DEFAULT_NOTE : info.notes ? `${info.notes} ${UPDATE_SYSTEM_NOTE}` : UPDATE_SYSTEM_NOTE}
      </p>
      {error && (
        <p class="update-bar-error" role="alert" data-testid="update-error">
          {error}
        </p>
      )}
      <div class="update-bar-buttons">
        {installable && (
          <button type="button" disabled={installing} onClick={install}>
            {installing ? UPDATING : RESTART_AND_UPDATE}
          </button>
        )}
        <button type="button" disabled={installing} onClick={() => setHidden(true)}>
          {LATER}
        </button>
      </div>
    </section>
  );
}
