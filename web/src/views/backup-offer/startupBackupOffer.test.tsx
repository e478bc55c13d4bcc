// The start-up offer on the real core: a new computer's desktop main window finds the
// backup file (or the older client's) and restores it; a computer with settings is not asked.

import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { KestrelShell } from "../../platform/shell";
import { createRealCore } from "../testing/realCore";
import { StartupBackupOffer } from "./StartupBackupOffer";

let root: HTMLElement;
beforeEach(() => {
  root = document.createElement("div");
  document.body.appendChild(root);
});
afterEach(() => {
  act(() => render(null, root));
  root.remove();
});

/** A backup text from another computer whose player chose the light theme and saved a name. */
async function backupFromElsewhere(): Promise<string> {
  const home = await createRealCore({ desktop: true });
  home.intent({ op: "settings.write", document: "theme", value: "light" });
  home.intent({ op: "settings.write", document: "savedNames", value: ["Wren"] });
  return (home.intent({ op: "backup.make" }) as { text: string }).text;
}

function shellWith(files: Record<string, string | null>): KestrelShell & { asked: string[] } {
  const asked: string[] = [];
  return {
    label: "main",
    asked,
    invoke: async (command: string) => {
      asked.push(command);
      const text = files[command];
      return text == null ? null : { path: `/home/p/Documents/${command}.json`, text };
    },
    listen: () => () => {},
  };
}

const settle = () => act(async () => await new Promise((r) => setTimeout(r, 0)));
const bar = () => root.querySelector("[data-testid=backup-offer]");

describe("start-up backup offer", () => {
  it("offers the backup file on a new computer and restores it", async () => {
    const text = await backupFromElsewhere();
    const rc = await createRealCore({ desktop: true });
    const banners: string[] = [];
    act(() => render(<StartupBackupOffer core={rc.core} shell={shellWith({ backup_read: text })} banner={(t) => banners.push(t)} />, root));
    await settle();
    expect(bar()!.textContent).toMatch(/^A settings backup from .+ was found \(.+\)\.Restore itStart fresh$/);
    act(() => root.querySelector<HTMLButtonElement>("[data-testid=backup-offer-restore]")!.click());
    expect(banners).toEqual(["Your settings were restored from the backup."]);
    expect(bar()).toBeNull();
    expect(rc.intent({ op: "settings.read", document: "theme" })).toBe("light");
    expect(rc.intent({ op: "settings.read", document: "savedNames" })).toEqual(["Wren"]);
  });

  it("falls back to the older client's file, skipping one that is not a backup", async () => {
    const text = await backupFromElsewhere();
    const rc = await createRealCore({ desktop: true });
    const banners: string[] = [];
    const shell = shellWith({ backup_read: "not a backup", backup_read_old_client: text });
    act(() => render(<StartupBackupOffer core={rc.core} shell={shell} banner={(t) => banners.push(t)} />, root));
    await settle();
    expect(bar()!.textContent).toMatch(/^Your Kestrel Moor Client settings from .+ were found/);
    act(() => root.querySelector<HTMLButtonElement>("[data-testid=backup-offer-restore]")!.click());
    expect(banners).toEqual(["Your Kestrel Moor Client settings were imported."]);
  });

  it("asks nothing on a computer that already has settings, and Start fresh keeps things as they are", async () => {
    const text = await backupFromElsewhere();
    const settled = await createRealCore({ desktop: true, stored: { "profiles.v1": JSON.stringify({ profiles: [] }) } });
    const shell = shellWith({ backup_read: text });
    act(() => render(<StartupBackupOffer core={settled.core} shell={shell} banner={() => {}} />, root));
    await settle();
    expect(bar()).toBeNull();
    expect(shell.asked).toEqual([]);

    act(() => render(null, root));
    const fresh = await createRealCore({ desktop: true });
    act(() => render(<StartupBackupOffer core={fresh.core} shell={shellWith({ backup_read: text })} banner={() => {}} />, root));
    await settle();
    act(() => root.querySelector<HTMLButtonElement>("[data-testid=backup-offer-dismiss]")!.click());
    expect(bar()).toBeNull();
    expect(fresh.intent({ op: "settings.read", document: "theme" })).not.toBe("light");
  });
});
