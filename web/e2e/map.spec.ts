// The map against the stand-in engine: open it from the top bar, pick a room, walk there and
// arrive; save the route as an alias and use it; find a creature in the zone library and see
// its room lit. Screenshots of the world view and a zone view go to build/. With
// KM_MAP_BENCH set (the engine started with --generate-world 400x25000), the world view's
// frame times while panning and zooming are measured and printed instead.

import { mkdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { expect, test, type Page } from "@playwright/test";
import { enterAsNewCharacter, send } from "./characters";

const here = dirname(fileURLToPath(import.meta.url));
const shots = join(here, "../../build");

async function openMap(page: Page) {
  await page.getByTestId("top-bar").getByRole("button", { name: "Map", exact: true }).click();
  const map = page.getByTestId("map-window");
  await expect(map).toBeVisible();
  await expect(map.getByTestId("zone-view")).toBeVisible({ timeout: 30_000 });
  return map;
}

test.describe("the map", () => {
  test.skip(!!process.env.KM_MAP_BENCH, "the frame-time run uses the generated world");

  test("walks to a picked room, saves the route as an alias, and lights a creature's room", async ({ page }) => {
    test.setTimeout(180_000);
    mkdirSync(shots, { recursive: true });
    await page.goto("./");
    const win = page.getByTestId("char-window").first();
    await enterAsNewCharacter(win, "Map");
    // The new character is offered to be remembered; not now.
    await page.getByTestId("save-not-now").click();
    const room = win.getByTestId("live-room");
    await expect(room).toHaveText("Moorhaven Square");

    // Pick the shrine two rooms south and walk there.
    let map = await openMap(page);
    await map.locator('[data-testid=map-room][data-room="3009"]').click();
    await expect(map.getByTestId("route-summary")).toHaveText("2 steps: 2s");
    await page.screenshot({ path: join(shots, "map-zone-view.png") });
    await map.getByTestId("walk-there").click();
    await expect(map).toBeHidden();
    await expect(room).toHaveText("Shrine of the Quiet Flame", { timeout: 20_000 });

    // The route back to the square as an alias, used from the command box.
    map = await openMap(page);
    await map.locator('[data-testid=map-room][data-room="3001"]').click();
    await expect(map.getByTestId("route-summary")).toHaveText("2 steps: 2n");
    await map.getByTestId("alias-name").fill("tosquare");
    await map.getByTestId("save-alias").click();
    await expect(map.getByTestId("room-note")).toContainText('Saved "tosquare" in the');
    await map.getByTestId("map-close").click();
    await send(win, "tosquare");
    await expect(room).toHaveText("Moorhaven Square", { timeout: 20_000 });

    // A creature found in the zone library lights up its room.
    map = await openMap(page);
    await map.getByTestId("library-tab-mobs").click();
    await map.getByTestId("library-search").fill("stray");
    await map.getByTestId("library-mob").filter({ hasText: "stray dog" }).click();
    await expect(map.locator('[data-testid=map-room][data-room="3010"]')).toHaveClass(/highlighted/);

    // The world view.
    await map.getByTestId("map-mode-world").click();
    await expect(map.getByTestId("world-canvas")).toBeVisible({ timeout: 30_000 });
    await page.waitForTimeout(500);
    await page.screenshot({ path: join(shots, "map-world-view.png") });
    await page.keyboard.press("Escape");
    await expect(map).toBeHidden();
  });
});

test.describe("world view frame times", () => {
  test.skip(!process.env.KM_MAP_BENCH, "needs the engine's generated 400-zone world");

  test("pans and zooms the 25,000-room world", async ({ page }) => {
    test.setTimeout(240_000);
    await page.addInitScript(() => {
      (globalThis as { kestrelMeasureMap?: boolean }).kestrelMeasureMap = true;
    });
    await page.goto("./");
    const win = page.getByTestId("char-window").first();
    await enterAsNewCharacter(win, "Mab");
    await page.getByTestId("save-not-now").click();
    await page.getByTestId("top-bar").getByRole("button", { name: "Map", exact: true }).click();
    const map = page.getByTestId("map-window");
    await map.getByTestId("map-mode-world").click();
    const started = Date.now();
    const canvas = map.getByTestId("world-canvas");
    await expect(canvas).toBeVisible({ timeout: 120_000 });
    console.log(`world view shown ${Date.now() - started} ms after asking (load + layout)`);
    mkdirSync(shots, { recursive: true });
    await page.waitForTimeout(300);
    await page.screenshot({ path: join(shots, "map-world-25k.png") });

    const box = (await canvas.boundingBox())!;
    await page.evaluate(() => performance.clearMeasures("map-frame"));
    const cx = box.x + box.width / 2;
    const cy = box.y + box.height / 2;
    // Pan in a circle, then zoom in and out with the wheel about the pointer.
    await page.mouse.move(cx, cy);
    await page.mouse.down();
    for (let i = 0; i < 120; i++) {
      const a = (i / 120) * Math.PI * 2;
      await page.mouse.move(cx + Math.cos(a) * 200, cy + Math.sin(a) * 150);
    }
    await page.mouse.up();
    for (let i = 0; i < 30; i++) await page.mouse.wheel(0, -120);
    for (let i = 0; i < 45; i++) await page.mouse.wheel(0, 120);
    await page.waitForTimeout(300);
    const frames = await page.evaluate(() => performance.getEntriesByName("map-frame").map((e) => e.duration));
    frames.sort((a, b) => a - b);
    const pick = (q: number) => frames[Math.min(frames.length - 1, Math.floor(q * frames.length))] ?? NaN;
    const mean = frames.reduce((s, d) => s + d, 0) / Math.max(1, frames.length);
    console.log(
      `world view frames while panning and zooming: ${frames.length} frames, mean ${mean.toFixed(2)} ms, ` +
        `median ${pick(0.5).toFixed(2)} ms, p95 ${pick(0.95).toFixed(2)} ms, max ${pick(1).toFixed(2)} ms`,
    );
    expect(frames.length).toBeGreaterThan(0);
  });
});
