// Opening web links from the game text: through the desktop shell's backend command, or
// in a new browser tab in browser mode.

import { getShell, invoke, type KestrelShell } from "../../platform/shell";

/** Opens a web address; the promise rejects with the shell's error text when that failed. */
export function openWebLink(url: string, shell: KestrelShell | undefined = getShell()): Promise<unknown> {
  if (shell) return invoke(shell, "open_game_link", { url });
  window.open(url, "_blank", "noopener");
  return Promise.resolve(null);
}
