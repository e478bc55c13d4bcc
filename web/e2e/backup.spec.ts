// Settings backups in browser mode against the stand-in engine: a setup copied as text
// comes back after the page's storage is wiped, and a setup synced to a game account in
// one browser loads from it in another (a new context has storage of its own).

import { expect, test, type Locator, type Page } from "@playwright/test";
import { enterAsNewCharacter, send } from "./characters";
import { freshName } from "./names";

test.use({ permissions: ["clipboard-read", "clipboard-write"] });

/** Logs a new character in and leaves the offer to save it unanswered. */
async function newCharacter(page: Page, prefix: string) {
  await page.goto("./");
  const win = page.getByTestId("char-window").nth(0);
  await enterAsNewCharacter(win, prefix);
  const later = page.getByTestId("save-not-now");
  if (await later.isVisible()) await later.click();
  return win;
}

async function openSettings(page: Page) {
  await page.getByRole("button", { name: "Settings", exact: true }).click();
  const settings = page.getByTestId("settings-window");
  await expect(settings).toBeVisible();
  return settings;
}

/** Shows one section of the Settings window: "general" (typing) or "sync" (backups and account sync). */
async function section(settings: Locator, key: "general" | "sync") {
  await settings.getByTestId(`settings-tab-${key}`).click();
}

test("a setup copied as text is restored from the pasted text after the storage is wiped", async ({ page }) => {
  await page.goto("./");
  let settings = await openSettings(page);
  await settings.getByTestId("separator").fill("|");
  await expect(settings.getByTestId("separator")).toHaveValue("|");

  await section(settings, "sync");
  await settings.getByRole("button", { name: "Copy everything as text" }).click();
  await expect(settings.getByTestId("backup-status")).toHaveText("Copied. Paste it into a file or a message to yourself.");
  const text = await page.evaluate(() => navigator.clipboard.readText());
  expect(JSON.parse(text).prefs.separator).toBe("|");

  await page.evaluate(() => localStorage.clear());
  await page.reload();
  settings = await openSettings(page);
  await expect(settings.getByTestId("separator")).toHaveValue(";");

  await section(settings, "sync");
  await settings.getByRole("button", { name: "Restore from text…" }).click();
  await settings.getByPlaceholder("Paste the backup text here").fill(text);
  await settings.getByRole("button", { name: "Restore this" }).click();
  const ask = page.getByRole("alertdialog", { name: "Replace your settings with this backup?" });
  await expect(ask).toContainText("Everything you have set up in this client now is replaced by it.");
  await ask.getByRole("button", { name: "Restore the backup" }).click();
  await expect(settings.getByTestId("backup-status")).toHaveText("Restored.");
  await section(settings, "general");
  await expect(settings.getByTestId("separator")).toHaveValue("|");
});

test("a setup synced to the game account in one browser loads from it in another", async ({ browser }) => {
  const account = freshName("Acc");
  const home = await browser.newContext();
  const homePage = await home.newPage();
  const homeWin = await newCharacter(homePage, "Sya");
  await send(homeWin, `account create ${account} heather77`);
  await expect(homeWin.getByTestId("output")).toContainText("You have created the account");

  const homeSettings = await openSettings(homePage);
  await homeSettings.getByTestId("separator").fill("|");
  await section(homeSettings, "sync");
  const sync = homeSettings.getByTestId("account-sync");
  await sync.getByRole("button", { name: "Refresh account settings" }).click();
  await expect(sync).toContainText(`no settings stored yet`);
  await sync.getByRole("button", { name: "Sync settings to account" }).click();
  const replace = homePage.getByRole("alertdialog", { name: new RegExp(`Replace settings stored on ${account}\\?`, "i") });
  await replace.getByRole("button", { name: "Sync to account" }).click();
  await expect(sync.getByRole("status")).toContainText("On your other computer, choose Sync settings from account.");

  const away = await browser.newContext();
  const awayPage = await away.newPage();
  const awayWin = await newCharacter(awayPage, "Syb");
  await send(awayWin, `account join ${account} heather77`);
  await expect(awayWin.getByTestId("output")).toContainText("You have joined the account");

  const awaySettings = await openSettings(awayPage);
  await expect(awaySettings.getByTestId("separator")).toHaveValue(";");
  await section(awaySettings, "sync");
  const awaySync = awaySettings.getByTestId("account-sync");
  await awaySync.getByRole("button", { name: "Refresh account settings" }).click();
  await awaySync.getByRole("button", { name: "Sync settings from account" }).click();
  const load = awayPage.getByRole("alertdialog", { name: /^Load settings from/ });
  await load.getByRole("button", { name: "Load account settings" }).click();
  await expect(awaySync.getByRole("status")).toContainText("Autopilot switches are off");
  await section(awaySettings, "general");
  await expect(awaySettings.getByTestId("separator")).toHaveValue("|");

  await home.close();
  await away.close();
});
