// The main window with several character windows against the stand-in engine: four
// characters at once, the window limit, replacing a window from its disconnect card, the
// card's keys, handing on the master role, and a window that keeps its own game.

import { expect, test, type Locator, type Page } from "@playwright/test";
import { enterAsNewCharacter, NAME_QUESTION } from "./characters";

const windows = (page: Page) => page.getByTestId("char-window");

async function addWindow(page: Page): Promise<Locator> {
  const before = await windows(page).count();
  await page.getByTestId("connect-character").click();
  await page.getByTestId("chooser-new").click();
  await expect(windows(page)).toHaveCount(before + 1);
  return windows(page).nth(before);
}

test("four characters play at once; the limit, replacing, the card's keys and the master role", async ({ page }, testInfo) => {
  test.setTimeout(180_000);
  await page.goto("./");
  const count = page.getByTestId("window-count");
  const connectCharacter = page.getByTestId("connect-character");

  // The first window starts at once and offers to remember its character.
  const first = windows(page).nth(0);
  const firstName = await enterAsNewCharacter(first, "Mwa");
  await expect(page.getByTestId("save-dialog")).toContainText(`Remember ${firstName}?`);
  await page.getByTestId("save-not-now").click();
  await expect(first.getByTestId("role-tag")).toHaveText("Master");

  const names = [firstName];
  for (const prefix of ["Mwb", "Mwc", "Mwd"]) {
    const win = await addWindow(page);
    names.push(await enterAsNewCharacter(win, prefix));
    await expect(win.getByTestId("role-tag")).toHaveText("Follower");
  }
  await expect(count).toHaveText("4/4");
  await expect(connectCharacter).toBeDisabled();
  for (const [i, name] of names.entries()) {
    await expect(windows(page).nth(i).getByTestId("live-name")).toHaveText(name);
    await expect(windows(page).nth(i).getByTestId("session-state")).toHaveText("connected");
  }
  await page.screenshot({ path: testInfo.outputPath("four-windows.png") });

  // At four windows "Another character" on a disconnect card still replaces that window.
  const second = windows(page).nth(1);
  const secondId = await second.getAttribute("data-window");
  await second.getByTestId("disconnect").click();
  const card = second.getByTestId("disconnect-card");
  await expect(card).toContainText(`Connection lost · ${names[1]}`);
  await expect(second.getByTestId("disconnect-reconnect")).toBeFocused();
  await page.keyboard.press("a");
  await expect(page.getByTestId("chooser")).toContainText("Another character");
  await page.getByTestId("chooser-new").click();
  await expect(windows(page)).toHaveCount(4);
  await expect(count).toHaveText("4/4");
  await expect(windows(page).nth(1)).toHaveAttribute("data-window", secondId!);
  await expect(windows(page).nth(1).getByTestId("session-state")).toHaveText("connected");
  await expect(windows(page).nth(1).getByTestId("char-name")).toHaveText("Character 2");
  // The window shows the new session's text: the game's greeting and name question, and
  // nothing of the character it replaced.
  const replaced = windows(page).nth(1).getByTestId("output");
  await expect(replaced).toContainText(NAME_QUESTION);
  await expect(replaced.getByTestId("line").filter({ hasText: NAME_QUESTION })).toHaveCount(1);
  await expect(replaced).not.toContainText(names[1]!);
  await expect(replaced).not.toContainText("Did I get that right");

  // R on the card reconnects; O puts the card away and leaves the window offline.
  const third = windows(page).nth(2);
  await third.getByTestId("disconnect").click();
  await expect(third.getByTestId("disconnect-reconnect")).toBeFocused();
  await page.keyboard.press("r");
  await expect(third.getByTestId("session-state")).toHaveText("connected");
  await expect(third.getByTestId("disconnect-card")).toHaveCount(0);
  await third.getByTestId("disconnect").click();
  await expect(third.getByTestId("disconnect-reconnect")).toBeFocused();
  await page.keyboard.press("O");
  await expect(third.getByTestId("disconnect-card")).toHaveCount(0);
  await expect(third.getByTestId("session-state")).toHaveText("closed");
  await expect(third.getByTestId("connect")).toBeVisible();

  // Closing the master makes the first remaining window master.
  await first.getByTestId("close-window").click();
  await expect(windows(page)).toHaveCount(3);
  await expect(count).toHaveText("3/4");
  await expect(connectCharacter).toBeEnabled();
  await expect(windows(page).nth(0)).toHaveAttribute("data-window", secondId!);
  await expect(windows(page).nth(0).getByTestId("role-tag")).toHaveText("Master");
  await expect(page.getByTestId("role-tag").filter({ hasText: "Master" })).toHaveCount(1);
});

test("a window made for Dev/Test keeps its game when the selector changes", async ({ page }) => {
  test.setTimeout(120_000);
  await page.goto("./");
  const select = page.getByTestId("game-select");
  const first = windows(page).nth(0);
  await expect(first.getByTestId("game-label")).toHaveText("Live Game");

  await select.selectOption("development");
  await expect(select).toHaveValue("development");
  const dev = await addWindow(page);
  await expect(dev).toHaveAttribute("data-target", "development");
  await expect(dev.getByTestId("game-label")).toHaveText("Dev/Test");
  await expect(dev.getByTestId("game-label")).toHaveAttribute("title", "This character's connected game");
  await enterAsNewCharacter(dev, "Dev");

  await select.selectOption("direct");
  await expect(select).toHaveValue("direct");
  await expect(dev.getByTestId("game-label")).toHaveText("Dev/Test");
  await expect(first.getByTestId("game-label")).toHaveText("Live Game");

  // Reconnecting uses the window's own game.
  await dev.getByTestId("disconnect").click();
  await expect(dev.getByTestId("session-state")).toHaveText("closed");
  await page.keyboard.press("r");
  await expect(dev.getByTestId("session-state")).toHaveText("connected");
  await expect(dev).toHaveAttribute("data-target", "development");
  await expect(dev.getByTestId("game-label")).toHaveText("Dev/Test");
});

test("with saved names the page starts with the chooser instead of a new window", async ({ page }) => {
  await page.addInitScript(() => {
    localStorage.setItem("kestrel-moor-new-client:characters.names.v1", JSON.stringify(["Brannoc"]));
  });
  await page.goto("./");
  const chooser = page.getByTestId("chooser");
  await expect(chooser).toContainText("Add character");
  await expect(page.getByTestId("chooser-name")).toContainText("Brannoc");
  await expect(windows(page)).toHaveCount(0);
  await page.getByTestId("chooser-new").click();
  await expect(windows(page)).toHaveCount(1);
  await expect(windows(page).nth(0).getByTestId("output")).toContainText(NAME_QUESTION);
});
