// The autopilot against the stand-in engine: a monk's starter rule switched on in the
// Autopilot tab kicks for the monk while it fights the stray dog, and stops when the
// fight ends.

import { expect, test, type Locator, type Page } from "@playwright/test";
import { enterAsNewCharacter, send } from "./characters";

async function firstCharacter(page: Page, prefix: string): Promise<Locator> {
  await page.goto("./");
  const win = page.getByTestId("char-window").nth(0);
  await enterAsNewCharacter(win, prefix);
  const later = page.getByTestId("save-not-now");
  if (await later.isVisible()) await later.click();
  return win;
}

/** The autopilot's echoes in a window's output: "kick   [autopilot]". */
const autopilotKicks = (win: Locator) => win.getByTestId("line").filter({ hasText: /^kick\s+\[autopilot\]$/ });

test("a monk's starter rule kicks while the monk fights and stops when the fight ends", async ({ page }, testInfo) => {
  const win = await firstCharacter(page, "Mnk");
  await send(win, "class monk");
  await expect(win.getByTestId("class-tag")).toHaveText("Monk");
  await send(win, "discipline");
  await expect(win.getByTestId("output")).toContainText("Your discipline is Mountain.");

  // Switch the Mountain kick on in the Monk profile the class gives.
  await page.getByRole("button", { name: "Profiles", exact: true }).click();
  const profiles = page.getByTestId("profiles-window");
  await profiles.getByRole("tab", { name: "Autopilot" }).click();
  await profiles.getByTestId("profile-choice").selectOption("monk");
  const rules = profiles.getByTestId("autopilot-rule");
  await expect(rules).toHaveCount(19);
  const kick = profiles.locator("[data-rule=mk-mtn-kick]");
  await expect(kick.getByTestId("autopilot-summary")).toHaveText("When my discipline, form or stance is Mountain.");
  await kick.getByTestId("autopilot-rule-enabled").check();
  // A usable rule switched on switches Auto on for the monk.
  await expect(win.getByTestId("auto-toggle")).toHaveText("Auto ON");
  await expect(page.getByTestId("stop-autopilot")).toBeVisible();
  await page.screenshot({ path: testInfo.outputPath("autopilot-tab-1440x880.png") });
  await profiles.getByRole("button", { name: "Close", exact: true }).click();

  // Nothing is sent outside a fight.
  await page.waitForTimeout(1000);
  await expect(autopilotKicks(win)).toHaveCount(0);

  await send(win, "west");
  await expect(win.getByTestId("output")).toContainText("A stray dog");
  await send(win, "kill dog");
  await expect(autopilotKicks(win).first()).toBeVisible({ timeout: 10_000 });
  await expect(win.getByTestId("output")).toContainText("A stray dog is DEAD!!", { timeout: 45_000 });

  // Once the dog is dead no more kicks follow.
  const sent = await autopilotKicks(win).count();
  await page.waitForTimeout(4000);
  await expect(autopilotKicks(win)).toHaveCount(sent);

  await page.getByTestId("stop-autopilot").click();
  await expect(win.getByTestId("auto-toggle")).toHaveText("Auto OFF");
  await expect(page.getByTestId("stop-autopilot")).toBeHidden();
});
