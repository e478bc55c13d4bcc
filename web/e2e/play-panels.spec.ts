// Two grouped characters fight in the demo world: the side panel's party and room frames,
// a click rule that heals, one chat panel for both windows and the combat meters, all fed by
// the stand-in engine. The page's longest main-thread task during the fight is reported.

import { expect, test, type Page } from "@playwright/test";
import { enterAsNewCharacter, send } from "./characters";

declare global {
  interface Window {
    __longestTask?: number;
    __longTasks?: number[];
  }
}

/** Records the duration of every long task (50 ms or more) the page runs. */
async function watchLongTasks(page: Page) {
  await page.addInitScript(() => {
    window.__longTasks = [];
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) window.__longTasks!.push(entry.duration);
    }).observe({ type: "longtask", buffered: true });
  });
}

test("two grouped characters fight: party and room frames, a healing click, one chat panel and the meters", async ({ page }, testInfo) => {
  test.setTimeout(240_000);
  await watchLongTasks(page);
  await page.goto("./");
  const windows = page.getByTestId("char-window");
  const cleric = windows.nth(0);
  const clericName = await enterAsNewCharacter(cleric, "Ppc");
  const later = page.getByTestId("save-not-now");
  if (await later.isVisible()) await later.click();
  await send(cleric, "class cleric");
  await send(cleric, "level 20");
  await expect(cleric.getByTestId("output")).toContainText("You are now level 20.");

  await page.getByTestId("connect-character").click();
  await page.getByTestId("chooser-new").click();
  const thief = windows.nth(1);
  const thiefName = await enterAsNewCharacter(thief, "Ppt");
  await send(thief, "class thief");
  await send(thief, "level 20");
  await expect(thief.getByTestId("output")).toContainText("You are now level 20.");

  await send(thief, `follow ${clericName}`);
  await send(cleric, `group ${thiefName}`);

  // The party frame lists both, from the group the master's character leads.
  const party = page.getByTestId("party-frame");
  await expect(party.getByTestId("party-row").filter({ hasText: clericName })).toBeVisible();
  await expect(party.getByTestId("party-row").filter({ hasText: thiefName })).toBeVisible();

  // To the rat king's yard; the thief follows. The room frame shows the creature.
  await send(cleric, "west");
  await send(cleric, "west");
  await expect(thief.getByTestId("output")).toContainText("A rat king, a dozen huge grey rats");
  const room = page.getByTestId("room-frame");
  const ratRow = room.getByTestId("room-row").filter({ hasText: /rat king/i });
  await expect(ratRow).toBeVisible();
  await expect(room.getByTestId("room-row").filter({ hasText: thiefName })).toHaveCount(0);

  const fightStart = await page.evaluate(() => window.__longTasks!.length);
  await send(cleric, "kill rat");
  await send(thief, "kill rat");
  await expect(ratRow).toContainText(/fighting/i);

  // Shift+left on the thief's party row: the stock rule sends a heal from the cleric's window.
  await party
    .getByTestId("party-row")
    .filter({ hasText: thiefName })
    .getByTestId("frame-row-main")
    .click({
      modifiers: ["Shift"],
    });
  await expect(thief.getByTestId("output")).toContainText(`${clericName}'s heal heals you.`);

  // Both windows hear the group talk and the say; the chat panel shows each once.
  await send(cleric, "gsay hold the line");
  await send(thief, "say the rat is tough");
  const chat = page.getByTestId("chat-panel");
  await expect(chat.getByTestId("chat-line").filter({ hasText: "hold the line" })).toHaveCount(1);
  await expect(chat.getByTestId("chat-line").filter({ hasText: "the rat is tough" })).toHaveCount(1);
  await chat.getByTestId("chat-tab-group").click();
  await expect(chat.getByTestId("chat-line")).toHaveCount(1);
  await expect(chat.getByTestId("chat-line")).toContainText("hold the line");

  // The meters count both fighters' damage in this fight.
  const meters = page.getByTestId("meters");
  await expect(meters.getByTestId("meters-row").filter({ hasText: clericName })).toBeVisible({ timeout: 30_000 });
  await expect(meters.getByTestId("meters-row").filter({ hasText: thiefName })).toBeVisible({ timeout: 30_000 });
  await expect(meters.getByTestId("meters-summary")).toContainText("fighting");

  // Let the fight run for thirty seconds with every panel shown, then read the longest task.
  await page.waitForTimeout(30_000);
  const tasks = await page.evaluate((from) => window.__longTasks!.slice(from), fightStart);
  const longest = tasks.length === 0 ? 0 : Math.max(...tasks);
  testInfo.annotations.push({
    type: "longest main-thread task during the fight",
    description: `${longest.toFixed(0)} ms (${tasks.length} tasks of 50 ms or more)`,
  });
  console.log(`longest main-thread task during a 30 s fight: ${longest.toFixed(0)} ms; long tasks: ${tasks.length}`);
  await page.screenshot({ path: testInfo.outputPath("play-panels-1440.png") });
});
