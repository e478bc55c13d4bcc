// Playing a character window against the stand-in engine: typing into its command box and
// creating a new character with a fresh name.

import { expect, type Locator } from "@playwright/test";
import { freshName } from "./names";

export const NAME_QUESTION = "By what name do you wish to be known";
export const PASSWORD = "moor-and-heather";

/** Types a command into the window's command box and sends it. */
export async function send(win: Locator, text: string) {
  const box = win.getByTestId("command-input");
  await box.fill(text);
  await box.press("Enter");
}

/**
 * Logs a window in as a new character named from the prefix; waits until the window's
 * header shows the name unless `waitForHeader` is false (a linked window shows another's).
 */
export async function enterAsNewCharacter(win: Locator, prefix: string, waitForHeader = true): Promise<string> {
  const output = win.getByTestId("output");
  await expect(output).toContainText(NAME_QUESTION);
  const name = freshName(prefix);
  await send(win, name);
  await expect(output).toContainText(`Did I get that right, ${name} (Y/N)?`);
  await send(win, "y");
  await expect(output).toContainText(`Give me a password for ${name}:`);
  await send(win, PASSWORD);
  await expect(output).toContainText("Please retype password:");
  await send(win, PASSWORD);
  if (waitForHeader) await expect(win.getByTestId("char-name")).toHaveText(name);
  return name;
}
