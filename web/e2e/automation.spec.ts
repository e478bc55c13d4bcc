// Automation against the stand-in engine: requests between the player's own character
// windows, and a profile made in the Profiles window whose alias and variable shape what
// a window sends.

import { expect, test, type Locator, type Page } from "@playwright/test";
import { enterAsNewCharacter, send } from "./characters";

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

test("a profile made in the Profiles window shapes what the character sends, and its export imports as a copy", async ({
  page,
}, testInfo) => {
  const { win, name } = await firstCharacter(page, "Pfa");
  await page.getByRole("button", { name: "Profiles", exact: true }).click();
  const profiles = page.getByTestId("profiles-window");
  await expect(profiles).toBeVisible();

  // A new profile, named, with an alias that reads a variable.
  await profiles.getByRole("button", { name: "New", exact: true }).click();
  const nameField = profiles.getByTestId("profile-name");
  await expect(nameField).toHaveValue("New profile");
  await nameField.fill("Scout");
  await nameField.press("Enter");
  await expect(profiles.getByTestId("profile-choice")).toContainText("Scout");

  await profiles.getByRole("tab", { name: "Aliases" }).click();
  await profiles.getByRole("button", { name: "New alias" }).click();
  const alias = profiles.getByTestId("alias").last();
  await alias.getByLabel("Alias word").fill("gg");
  await alias.getByLabel("Commands").fill("say ${var.greeting};look");
  await profiles.getByRole("tab", { name: "Variables" }).click();
  await profiles.getByRole("button", { name: "New variable" }).click();
  const variable = profiles.getByTestId("variable").last();
  await variable.getByLabel("Variable name").fill("greeting");
  await variable.getByLabel("Value").fill("well met");
  await expect(variable.getByTestId("variable-note")).toHaveText("${var.greeting}");

  // The character plays with it, and the alias goes out expanded.
  await profiles.getByLabel(`${name}'s profile`).selectOption({ label: "Scout" });
  await expect(win.getByTestId("profile-select")).toHaveValue(/.+/);
  await page.screenshot({ path: testInfo.outputPath("profiles-1440x880.png") });
  await send(win, "gg");
  await expect(win.getByTestId("output")).toContainText("You say, 'well met'");
  await expect(win.getByTestId("output")).toContainText("Moorhaven Square");

  // Export, then import the text: a second profile with the same name.
  await profiles.getByRole("button", { name: "Export", exact: true }).click();
  const exported = await profiles.getByTestId("export-text").inputValue();
  expect(JSON.parse(exported).kestrelMoorProfile).toBe(1);
  await profiles.getByRole("button", { name: "Import", exact: true }).click();
  await profiles.getByTestId("import-text").fill(exported);
  await profiles.getByRole("button", { name: "Add this profile" }).click();
  const options = await profiles.getByTestId("profile-choice").locator("option").allTextContents();
  expect(options.filter((o) => o === "Scout")).toHaveLength(2);
  await page.setViewportSize({ width: 720, height: 480 });
  await page.screenshot({ path: testInfo.outputPath("profiles-720x480.png") });
});
