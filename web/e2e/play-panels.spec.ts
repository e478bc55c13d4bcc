// Four grouped characters fight in the demo world: the side panel's party and room frames,
// a click rule that heals, one chat panel for every window and the combat meters, all fed by
// the stand-in engine. The page's longest main-thread task and its frame gaps during thirty
// seconds of the fight are reported.

import { expect, test, type Locator, type Page } from "@playwright/test";
import { enterAsNewCharacter, send } from "./characters";

declare global {
  interface Window {
    __longTasks?: number[];
    __frameGaps?: number[];
  }
}

/** Records the duration of every long task (50 ms or more) and every gap between frames. */
async function watchLongTasks(page: Page) {
  await page.addInitScript(() => {
    window.__longTasks = [];
    window.__frameGaps = [];
    let last = 0;
    const frame = (t: number) => {
      if (last > 0) window.__frameGaps!.push(t - last);
      last = t;
      requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) window.__longTasks!.push(entry.duration);
    }).observe({ type: "longtask", buffered: true });
  });
}

test("four grouped characters fight: party and room frames, a healing click, one chat panel and the meters", async ({ page }, testInfo) => {
  test.setTimeout(360_000);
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

  // Three more characters, each of its own class, follow the cleric into its group.
  const others: { win: Locator; name: string }[] = [];
  for (const [prefix, cls] of [
    ["Ppt", "thief"],
    ["Ppm", "monk"],
    ["Ppg", "mage"],
  ] as const) {
    await page.getByTestId("connect-character").click();
    await page.getByTestId("chooser-new").click();
    const win = windows.nth(others.length + 1);
    const name = await enterAsNewCharacter(win, prefix);
    await send(win, `class ${cls}`);
    await send(win, "level 20");
    await expect(win.getByTestId("output")).toContainText("You are now level 20.");
    await send(win, `follow ${clericName}`);
    await send(cleric, `group ${name}`);
    await expect(win.getByTestId("output")).toContainText(`You are now a member of ${clericName}'s group.`);
    others.push({ win, name });
  }
  const [{ win: thief, name: thiefName }, { win: monk }, { win: mage, name: mageName }] = others;
  await send(mage, "cast 'summon familiar'");

  // The party frame lists both, from the group the master's character leads.
  const party = page.getByTestId("party-frame");
  await expect(party.getByTestId("party-row").filter({ hasText: clericName })).toBeVisible();
  for (const { name } of others) await expect(party.getByTestId("party-row").filter({ hasText: name })).toBeVisible();

  // To the rat king's yard; the thief follows. The room frame shows the creature.
  await send(cleric, "west");
  await send(cleric, "west");
  await expect(thief.getByTestId("output")).toContainText("[ Exits: east down (grate, locked) ]");
  const room = page.getByTestId("room-frame");
  const ratRow = room.getByTestId("room-row").filter({ hasText: /rat king/i });
  // An earlier fight may have killed the rat king: it comes back after a while.
  await expect
    .poll(
      async () => {
        if (await ratRow.isVisible()) return true;
        await send(cleric, "look");
        return false;
      },
      { timeout: 150_000, intervals: [3000] },
    )
    .toBe(true);
  await expect(room.getByTestId("room-row").filter({ hasText: thiefName })).toHaveCount(0);

  const fightStart = await page.evaluate(() => ({ tasks: window.__longTasks!.length, frames: window.__frameGaps!.length }));
  for (const win of [cleric, thief, monk, mage]) await send(win, "kill rat");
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
  // The familiar's claws count for the mage.
  await expect(meters.getByTestId("meters-row").filter({ hasText: mageName })).toBeVisible({ timeout: 30_000 });
  await expect(meters.getByTestId("meters-summary")).toContainText("fighting");

  // Let the fight run for thirty seconds with every panel shown, then read the longest task.
  await page.waitForTimeout(30_000);
  const { tasks, gaps } = await page.evaluate(
    (from) => ({ tasks: window.__longTasks!.slice(from.tasks), gaps: window.__frameGaps!.slice(from.frames) }),
    fightStart,
  );
  const longest = tasks.length === 0 ? 0 : Math.max(...tasks);
  const sorted = [...gaps].sort((a, b) => a - b);
  const figures =
    `longest main-thread task ${longest.toFixed(0)} ms (${tasks.length} tasks of 50 ms or more); ` +
    `frames ${gaps.length}, gap median ${sorted[Math.floor(sorted.length / 2)]?.toFixed(1)} ms, ` +
    `99th percentile ${sorted[Math.floor(sorted.length * 0.99)]?.toFixed(1)} ms, longest ${sorted.at(-1)?.toFixed(1)} ms`;
  testInfo.annotations.push({ type: "four characters fighting for 30 s", description: figures });
  console.log(`four characters fighting for 30 s: ${figures}`);
  await page.screenshot({ path: testInfo.outputPath("play-panels-1440.png") });
});
