// Desktop mode without the desktop shell: a stand-in for window.__KESTREL_SHELL__ is
// injected before the page's scripts, records the backend commands and refuses the
// local Telnet connection the way the shell does when no local engine runs.

import { expect, test } from "@playwright/test";

const REFUSED = "no local Telnet engine on 127.0.0.1:4400 (Connection refused)";

test.beforeEach(async ({ page }) => {
  await page.addInitScript((refused: string) => {
    const calls: Array<{ command: string; args: unknown }> = [];
    (window as unknown as { __shellCalls: typeof calls }).__shellCalls = calls;
    window.__KESTREL_SHELL__ = {
      label: "main",
      invoke(command: string, args?: object) {
        calls.push({ command, args });
        if (command === "net_connect") return Promise.reject(refused);
        return Promise.resolve(null);
      },
      listen() {
        return () => {};
      },
    };
  }, REFUSED);
});

const shellCalls = (page: import("@playwright/test").Page) =>
  page.evaluate(() => (window as unknown as { __shellCalls: Array<{ command: string; args: any }> }).__shellCalls);

test("the main window closes old bridge connections at start and offers the local Telnet game", async ({ page }) => {
  await page.goto("./");
  // The desktop main window starts with the empty stage.
  await expect(page.getByTestId("stage-empty")).toContainText("No characters connected");
  await expect(page.getByTestId("game-select").locator("option")).toHaveText(["Live Game", "Dev/Test", "Local Telnet compatibility"]);
  await expect.poll(async () => (await shellCalls(page))[0]?.command).toBe("net_close_all");
});

test("a refused local connection closes the session with the bridge's message", async ({ page }) => {
  await page.goto("./");
  await page.getByTestId("game-select").selectOption("telnet");
  await page.getByTestId("connect-character").click();
  await page.getByTestId("chooser-new").click();
  await expect(page.getByTestId("session-state")).toHaveText("closed");
  await expect(page.getByTestId("line").last()).toHaveText(`*** Disconnected: ${REFUSED} ***`);
  const connect = (await shellCalls(page)).find((c) => c.command === "net_connect");
  expect(connect?.args.id).toMatch(/^local-1-\d+$/);
});
