// The Library window against the stand-in engine: find an item, follow it to the creature
// that wears it, and show that creature's room on the map with the walking route to it.

import { expect, test } from "@playwright/test";
import { enterAsNewCharacter } from "./characters";

test("finds an item, opens its creature and shows the creature's room on the map", async ({ page }) => {
  test.setTimeout(120_000);
  await page.goto("./");
  const win = page.getByTestId("char-window").first();
  await enterAsNewCharacter(win, "Lib");
  await page.getByTestId("save-not-now").click();
  await expect(win.getByTestId("live-room")).toHaveText("Moorhaven Square");

  await page.getByTestId("top-bar").getByRole("button", { name: "Library", exact: true }).click();
  const library = page.getByTestId("library-window");
  await expect(library.getByTestId("library-window-status")).toHaveText("Library loaded from the game. Refresh after world edits.", {
    timeout: 30_000,
  });
  await library.getByTestId("library-window-search").fill("crown");
  await library.getByTestId("library-window-item").filter({ hasText: "a rusty iron crown" }).click();
  await library.getByTestId("library-window-link").filter({ hasText: "the rat king of the old well" }).click();
  await expect(library.getByTestId("library-window-detail").locator("h4")).toHaveText("the rat king of the old well");
  await library.getByTestId("library-show-on-map").click();

  const map = page.getByTestId("map-window");
  await expect(map.getByTestId("zone-view")).toBeVisible({ timeout: 30_000 });
  await expect(map.locator('[data-testid=map-room][data-room="3012"]')).toHaveClass(/highlighted/);
  await expect(map.getByTestId("room-name")).toBeVisible();
  await expect(map.getByTestId("route-summary")).toContainText("steps:");
});
