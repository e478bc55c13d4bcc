// Linked play against the stand-in engine: two characters of one game shown as one window
// whose "Type as" choice switches both the shown text and the receiver of commands.

import { expect, test, type Page } from "@playwright/test";
import { enterAsNewCharacter, send } from "./characters";

const STORAGE_PREFIX = "kestrel-moor-new-client:";

const windows = (page: Page) => page.getByTestId("char-window");

test("two linked characters share one window; Type as switches the text and the receiver", async ({ page }) => {
  test.setTimeout(120_000);
  await page.addInitScript((key) => {
    if (sessionStorage.getItem("prefs-set")) return;
    sessionStorage.setItem("prefs-set", "1");
    localStorage.setItem(key, JSON.stringify({ linkedPlay: true }));
  }, `${STORAGE_PREFIX}prefs.v1`);
  await page.goto("./");

  const first = windows(page).nth(0);
  const firstId = await first.getAttribute("data-window");
  const firstName = await enterAsNewCharacter(first, "Lka", false);
  await expect(first.getByTestId("char-name")).toHaveText(firstName);
  await page.getByTestId("save-not-now").click();

  await page.getByTestId("connect-character").click();
  await page.getByTestId("chooser-new").click();
  await expect(page.getByTestId("window-count")).toHaveText("2/4");
  // The new window has the focus, so the link shows it; the grid holds one window.
  await expect(windows(page)).toHaveCount(1);
  const linked = windows(page).nth(0);
  const typeAs = linked.getByTestId("type-as");
  await expect(typeAs).toHaveAttribute("title", "Session link: the character this window shows and types as");
  const secondId = await linked.getAttribute("data-window");
  expect(secondId).not.toBe(firstId);
  const secondName = await enterAsNewCharacter(linked, "Lkb", false);

  // Logged in while focused and not master: the focus, and the link, go back to the master.
  await expect(windows(page)).toHaveCount(1);
  await expect(windows(page).nth(0)).toHaveAttribute("data-window", firstId!);
  await expect(typeAs.locator("option")).toHaveText([`★ ${firstName}`, secondName]);
  await expect(typeAs).toHaveValue(firstId!);

  await typeAs.selectOption(secondId!);
  await expect(windows(page).nth(0)).toHaveAttribute("data-window", secondId!);
  await expect(windows(page).nth(0).getByTestId("char-name")).toHaveText(secondName);
  await expect(windows(page).nth(0).getByTestId("output")).toContainText(`Did I get that right, ${secondName}`);
  await send(windows(page).nth(0), "say typed as the second");
  await expect(windows(page).nth(0).getByTestId("output")).toContainText("say typed as the second");

  await windows(page).nth(0).getByTestId("type-as").selectOption(firstId!);
  await expect(windows(page).nth(0)).toHaveAttribute("data-window", firstId!);
  await expect(windows(page).nth(0).getByTestId("output")).not.toContainText(`Did I get that right, ${secondName}`);
});
