// The desktop shell's page interface. The shell injects window.__KESTREL_SHELL__ before
// any page script; its presence is what makes the page run in desktop mode.

export interface KestrelShell {
  /** This window's label: "main" or "pop-…". */
  label: string;
  /** Runs a backend command; rejects with the command's plain error text. */
  invoke(command: string, args?: object): Promise<unknown>;
  /** Subscribes to a backend event; returns the function that unsubscribes. */
  listen(event: string, handler: (payload: any) => void): () => void;
}

declare global {
  interface Window {
    __KESTREL_SHELL__?: KestrelShell;
  }
}

export type WindowRole = "main" | "pop";

/** The shell of this page, or undefined in an ordinary browser. */
export function getShell(win: Window = window): KestrelShell | undefined {
  const shell = win.__KESTREL_SHELL__;
  return shell && typeof shell.invoke === "function" && typeof shell.listen === "function" ? shell : undefined;
}

export function isDesktop(win: Window = window): boolean {
  return getShell(win) !== undefined;
}

/** The query parameter that names, in a browser pop-out's address, the main page it belongs to. */
export const POPOUT_WINDOW_PARAM = "km-window";

/**
 * "main" for the main window, "pop" for pop-out windows: in the shell by the window's
 * label, in a browser by the main page's window id in the address (`search`).
 */
export function windowRole(shell: KestrelShell | undefined, search = typeof location === "undefined" ? "" : location.search): WindowRole {
  if (shell) return shell.label !== "main" ? "pop" : "main";
  return /^[0-9a-f]{32}$/.test(new URLSearchParams(search).get(POPOUT_WINDOW_PARAM) ?? "") ? "pop" : "main";
}

/** Text of a failed command: the shell rejects with a plain string; anything else is converted. */
export function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  try {
    return JSON.stringify(error) ?? String(error);
  } catch {
    return String(error);
  }
}

/** Typed backend command call; the promise rejects with the error text. */
export async function invoke<T = unknown>(shell: KestrelShell, command: string, args?: object): Promise<T> {
  try {
    return (await shell.invoke(command, args ?? {})) as T;
  } catch (error) {
    throw errorText(error);
  }
}

/** Typed backend event subscription; returns the function that unsubscribes. */
export function listen<P = unknown>(shell: KestrelShell, event: string, handler: (payload: P) => void): () => void {
  return shell.listen(event, handler as (payload: any) => void);
}
