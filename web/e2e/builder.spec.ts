// Builder tools against the stand-in engine (started with --builders Keeperwren and
// --level-command): a builder at level 40 grants a new player builder access in the
// "Builder access" dialog and sees the row, then travels to a room picked on the map.

import { expect, test, type Locator, type Page } from "@playwright/test";
import { enterAsNewCharacter, NAME_QUESTION, PASSWORD, send } from "./characters";

const BUILDER = "Keeperwren";

/** Logs the builder in, creating the character the first time this engine sees the name. */
async function enterAsBuilder(win: Locator) {
  const output = win.getByTestId("output");
  await expect(output).toContainText(NAME_QUESTION);
  await send(win, BUILDER);
  const confirm = output.getByText(`Did I get that right, ${BUILDER} (Y/N)?`);
  const password = output.getByText("Password:");
  await expect(confirm.or(password).first()).toBeVisible();
  if (await confirm.isVisible()) {
    await send(win, "y");
    await expect(output).toContainText(`Give me a password for ${BUILDER}:`);
    await send(win, PASSWORD);
    await expect(output).toContainText("Please retype password:");
  }
  await send(win, PASSWORD);
  await expect(win.getByTestId("char-name")).toHaveText(BUILDER);
}

async function notNow(page: Page) {
  const later = page.getByTestId("save-not-now");
  await later.click({ timeout: 5_000 }).catch(() => {});
}

test("a level 40 builder grants builder access and travels to a room", async ({ page }) => {
  test.setTimeout(180_000);
  await page.goto("./");
  const first = page.getByTestId("char-window").first();
  const grantee = await enterAsNewCharacter(first, "Grantee");
  await notNow(page);

  await page.getByTestId("connect-character").click();
  await page.getByTestId("chooser-new").click();
  const builder = page.getByTestId("char-window").nth(1);
  await enterAsBuilder(builder);
  await notNow(page);

  // Not offered below level 39 (the builder may be saved at a higher level from an earlier run).
  await send(builder, "level 30");
  await expect(builder.getByTestId("output")).toContainText("You are now level 30.");
  await page.getByTestId("tools-button").click();
  await expect(page.getByTestId("tools-menu")).not.toContainText("Builder access");
  await page.keyboard.press("Escape");

  await send(builder, "level 40");
  await expect(builder.getByTestId("output")).toContainText("You are now level 40.");

  await page.getByTestId("tools-button").click();
  await page.getByTestId("tools-menu").getByRole("menuitem", { name: "Builder access" }).click();
  const dialog = page.getByTestId("builder-access");
  await expect(dialog.getByTestId("access-table")).toBeVisible();
  await dialog.getByTestId("access-name").fill(grantee);
  await dialog.getByTestId("access-zone").fill("all");
  await dialog.getByTestId("access-apply").click();
  await expect(dialog.getByTestId("access-notice")).toHaveText(`Granted ${grantee} builder access to all zones.`);
  const row = dialog.getByTestId("access-row").filter({ hasText: grantee });
  await expect(row.locator("td")).toHaveText([grantee, "All zones", "Grant", BUILDER, /\d/]);
  await dialog.getByRole("button", { name: "Close" }).click();

  // Travel to the shrine picked on the map.
  await builder.getByTestId("command-input").click();
  await page.getByTestId("top-bar").getByRole("button", { name: "Map", exact: true }).click();
  const map = page.getByTestId("map-window");
  await expect(map.getByTestId("zone-view")).toBeVisible({ timeout: 30_000 });
  // The map follows the focused window, the builder's.
  await expect(map.locator("[data-testid=map-character].walking")).toHaveText(BUILDER);
  await map.locator('[data-testid=map-room][data-room="3009"]').click();
  await map.getByTestId("room-travel").click();
  await expect(builder.getByTestId("live-room")).toHaveText("Shrine of the Quiet Flame", { timeout: 20_000 });
});
