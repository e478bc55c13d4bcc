// The shared command line (layout input mode "single") against the stand-in engine: two
// characters log in through the one line, its password masking, and a command sent to
// everyone in the selected game.

import { expect, test, type Locator, type Page } from "@playwright/test";
import { freshName } from "./names";

const NAME_QUESTION = "By what name do you wish to be known";
const STORAGE_PREFIX = "kestrel-moor-new-client:";

const windows = (page: Page) => page.getByTestId("char-window");
const line = (page: Page) => page.getByTestId("shared-command-input");

async function sendShared(page: Page, text: string) {
  await line(page).fill(text);
  await line(page).press("Enter");
}

/** Logs the selected window in as a new character through the shared line. */
async function enterThroughSharedLine(page: Page, win: Locator, prefix: string): Promise<string> {
  const output = win.getByTestId("output");
  await expect(output).toContainText(NAME_QUESTION);
  const name = freshName(prefix);
  await sendShared(page, name);
  await expect(output).toContainText(`Did I get that right, ${name} (Y/N)?`);
  await sendShared(page, "y");
  await expect(output).toContainText(`Give me a password for ${name}:`);
  await expect(line(page)).toHaveAttribute("type", "password");
  await expect(line(page)).toHaveAttribute("placeholder", "Password");
  await sendShared(page, "moor-and-heather");
  await expect(output).toContainText("Please retype password:");
  await sendShared(page, "moor-and-heather");
  await expect(win.getByTestId("char-name")).toHaveText(name);
  await expect(line(page)).toHaveAttribute("placeholder", "Command");
  return name;
}

test("one command line for every window, sending to the selected window or everyone in its game", async ({ page }) => {
  test.setTimeout(120_000);
  await page.addInitScript((key) => {
    if (sessionStorage.getItem("layout-set")) return;
    sessionStorage.setItem("layout-set", "1");
    localStorage.setItem(key, JSON.stringify({ inputMode: "single" }));
  }, `${STORAGE_PREFIX}layout.v1`);
  await page.goto("./");

  const first = windows(page).nth(0);
  await expect(first).toBeVisible();
  await expect(page.getByTestId("command-input")).toHaveCount(0);
  const firstName = await enterThroughSharedLine(page, first, "Sla");
  await page.getByTestId("save-not-now").click();

  await page.getByTestId("connect-character").click();
  await page.getByTestId("chooser-new").click();
  await expect(windows(page)).toHaveCount(2);
  const second = windows(page).nth(1);
  const secondName = await enterThroughSharedLine(page, second, "Slb");

  const sendTo = page.getByTestId("send-to");
  await expect(sendTo.locator("option")).toHaveText([
    "Selected window",
    `${firstName} · Live Game`,
    `${secondName} · Live Game`,
    "Everyone in selected game",
  ]);
  await sendTo.selectOption("everyone");
  await expect(line(page)).toHaveAttribute("placeholder", "Command for everyone in selected game");
  await sendShared(page, "say heather for everyone");
  for (const win of [first, second]) {
    await expect(win.getByTestId("output")).toContainText("say heather for everyone");
  }
});
