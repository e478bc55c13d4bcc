// Automation against the stand-in engine: requests between the player's own character
// windows, and a profile made in the Profiles window whose alias and variable shape what
// a window sends.

import { expect, test, type Locator, type Page } from "@playwright/test";
import { freshName } from "./names";

const NAME_QUESTION = "By what name do you wish to be known";

async function send(win: Locator, text: string) {
  const box = win.getByTestId("command-input");
  await box.fill(text);
  await box.press("Enter");
}

async function enterAsNewCharacter(win: Locator, prefix: string): Promise<string> {
  const output = win.getByTestId("output");
  await expect(output).toContainText(NAME_QUESTION);
  const name = freshName(prefix);
  await send(win, name);
  await expect(output).toContainText(`Did I get that right, ${name} (Y/N)?`);
  await send(win, "y");
  await expect(output).toContainText(`Give me a password for ${name}:`);
  await send(win, "moor-and-heather");
  await expect(output).toContainText("Please retype password:");
  await send(win, "moor-and-heather");
  await expect(win.getByTestId("char-name")).toHaveText(name);
  return name;
}

const windows = (page: Page) => page.getByTestId("char-window");

async function firstCharacter(page: Page, prefix: string): Promise<{ win: Locator; name: string }> {
  await page.goto("./");
  const win = windows(page).nth(0);
  const name = await enterAsNewCharacter(win, prefix);
  const later = page.getByTestId("save-not-now");
  if (await later.isVisible()) await later.click();
  return { win, name };
}

test("a request typed in one window makes another of the player's characters act", async ({ page }) => {
  const { win: first, name: firstName } = await firstCharacter(page, "Rqa");
  await page.getByTestId("connect-character").click();
  await page.getByTestId("chooser-new").click();
  const second = windows(page).nth(1);
  const secondName = await enterAsNewCharacter(second, "Rqb");

  await send(first, `#${secondName} say well met, ${firstName}`);
  await expect(second.getByTestId("output")).toContainText(`You say, 'well met, ${firstName}'`);
  await expect(first.getByTestId("output")).not.toContainText("You say, 'well met");

  await send(first, "#nobody bow");
  await expect(page.getByTestId("banner").filter({ hasText: "No window matches #nobody." })).toBeVisible();
});
