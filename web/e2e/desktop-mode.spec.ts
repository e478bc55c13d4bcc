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
  await expect(page.getByTestId("session-state")).toHaveText("idle");
  await expect(page.getByTestId("target-select").locator("option")).toHaveText([
    "Local Telnet compatibility",
    "Live Game",
    "Dev/Test",
  ]);
  await expect.poll(async () => (await shellCalls(page))[0]?.command).toBe("net_close_all");
});

test("a refused local connection closes the session with the bridge's message", async ({ page }) => {
  await page.goto("./");
  await page.getByTestId("target-select").selectOption("telnet");
  await page.getByTestId("connect").click();
  await expect(page.getByTestId("session-state")).toHaveText("closed");
  await expect(page.getByTestId("line").last()).toHaveText(`*** Disconnected: ${REFUSED} ***`);
  const connect = (await shellCalls(page)).find((c) => c.command === "net_connect");
  expect(connect?.args.id).toMatch(/^local-1-\d+$/);
});
