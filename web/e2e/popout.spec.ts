// A character window popped out into a window of its own, in browser mode against the
// stand-in engine: the pop-out page mirrors the character's text, a command typed there
// reaches the game through the main page, and closing the main page closes it.

import { expect, test } from "@playwright/test";
import { enterAsNewCharacter, send } from "./characters";

test("a popped-out character window mirrors the text, sends typed commands and closes with the main page", async ({ page, context }) => {
  test.setTimeout(120_000);
  await page.goto("./");
  const docked = page.getByTestId("char-window");
  const name = await enterAsNewCharacter(docked, "Pop");
  await page.getByTestId("save-not-now").click();
  await expect(docked.getByTestId("live-room")).toHaveText("Moorhaven Square");

  const opened = context.waitForEvent("page");
  await docked.getByTestId("pop-out").click();
  const popout = await opened;
  await popout.waitForLoadState();
  expect(new URL(popout.url()).searchParams.get("km-window")).toMatch(/^[0-9a-f]{32}$/);

  // The pane leaves the main page while it is popped out.
  await expect(page.getByTestId("stage-empty")).toHaveText("Every character is in its own window.");
  await page.getByTestId("tools-button").click();
  await expect(page.getByTestId("popout-front")).toHaveText(`${name} window`);
  await page.keyboard.press("Escape");

  // The pop-out shows what the session showed before it opened, and its title names the character.
  const mirrored = popout.getByTestId("char-window");
  await expect(mirrored.getByTestId("char-name")).toHaveText(name);
  await expect(mirrored.getByTestId("output")).toContainText("Moorhaven Square");
  await expect(popout).toHaveTitle(new RegExp(`^${name} · `));

  // A command typed in the pop-out goes to the game through the main page; the answer comes back.
  await send(mirrored, "say the moor is wide");
  await expect(mirrored.getByTestId("output")).toContainText("You say, 'the moor is wide'");
  await send(mirrored, "north");
  await expect(mirrored.getByTestId("live-room")).not.toHaveText("Moorhaven Square");

  // A− and A+ step the pop-out's text size.
  const output = mirrored.getByTestId("output");
  const sizeOf = () => output.evaluate((el) => getComputedStyle(el).fontSize);
  const before = await sizeOf();
  await mirrored.getByTestId("text-larger").click();
  await expect.poll(sizeOf).not.toBe(before);

  // Closing the main page closes its pop-outs.
  const closed = popout.waitForEvent("close");
  await page.close({ runBeforeUnload: true });
  await closed;
  expect(popout.isClosed()).toBe(true);
});

test("the chat pops out, follows what the characters hear, and Hide chat closes it", async ({ page, context }) => {
  test.setTimeout(120_000);
  await page.goto("./");
  const docked = page.getByTestId("char-window");
  await enterAsNewCharacter(docked, "Chp");
  await page.getByTestId("save-not-now").click();
  await expect(docked.getByTestId("live-room")).toHaveText("Moorhaven Square");

  const opened = context.waitForEvent("page");
  await page.getByTestId("chat-panel").getByRole("button", { name: "Pop out" }).click();
  const popout = await opened;
  await expect(popout.getByTestId("chat-panel")).toBeVisible();
  await expect(page.getByTestId("chat-panel")).toHaveCount(0);
  await expect(popout).toHaveTitle(/^Chat · /);

  await send(docked, "say heather and stone");
  await expect(popout.getByTestId("chat-lines")).toContainText("heather and stone");

  const closed = popout.waitForEvent("close");
  await popout.getByTestId("hide-chat").click();
  await closed;
  // Hidden, not docked again: Tools offers to show it.
  await expect(page.getByTestId("chat-panel")).toHaveCount(0);
  await page.getByTestId("tools-button").click();
  await expect(page.getByTestId("tools-menu")).toContainText("Show chat");
});

test("the side panel pops out with the party frames of the master's character", async ({ page, context }) => {
  test.setTimeout(120_000);
  await page.goto("./");
  const docked = page.getByTestId("char-window");
  const name = await enterAsNewCharacter(docked, "Frp");
  await page.getByTestId("save-not-now").click();
  await expect(docked.getByTestId("live-room")).toHaveText("Moorhaven Square");

  const opened = context.waitForEvent("page");
  await page.getByTestId("dock-pop-out").click();
  const popout = await opened;
  await expect(popout.getByTestId("party-row").first()).toHaveAttribute("data-name", name);
  await expect(page.getByTestId("side-panel")).toHaveCount(0);
  await expect(popout).toHaveTitle(/^Party and enemies · /);
  // The pop-out has no "Pop out" of its own.
  await expect(popout.getByTestId("dock-pop-out")).toHaveCount(0);

  await popout.close({ runBeforeUnload: true });
  await expect(page.getByTestId("side-panel")).toBeVisible();
});

test("the map pops out, follows the character, and a walk started there arrives", async ({ page, context }) => {
  test.setTimeout(180_000);
  await page.goto("./");
  const win = page.getByTestId("char-window").first();
  await enterAsNewCharacter(win, "Pom");
  await page.getByTestId("save-not-now").click();
  const room = win.getByTestId("live-room");
  await expect(room).toHaveText("Moorhaven Square");

  await page.getByTestId("top-bar").getByRole("button", { name: "Map", exact: true }).click();
  const docked = page.getByTestId("map-window");
  await expect(docked).toBeVisible();
  const opened = context.waitForEvent("page");
  await docked.getByTestId("map-pop-out").click();
  const popout = await opened;
  await popout.waitForLoadState();
  // The map leaves the main page for its own window.
  await expect(docked).toBeHidden();
  // Asking for the map again brings the pop-out forward rather than a second map.
  await page.getByTestId("top-bar").getByRole("button", { name: "Map", exact: true }).click();
  await expect(docked).toBeHidden();

  const map = popout.getByTestId("map-window");
  await expect(map.getByTestId("zone-view")).toBeVisible({ timeout: 30_000 });
  await expect(map.locator('[data-testid=map-room][data-room="3001"]')).toHaveClass(/here/, { timeout: 30_000 });
  await map.locator('[data-testid=map-room][data-room="3009"]').click();
  await expect(map.getByTestId("route-summary")).toHaveText("2 steps: 2s", { timeout: 30_000 });
  await map.getByTestId("walk-there").click();
  await expect(room).toHaveText("Shrine of the Quiet Flame", { timeout: 20_000 });
  // The pop-out stays open and follows the character to its new room.
  await expect(map.locator('[data-testid=map-room][data-room="3009"]')).toHaveClass(/here/, { timeout: 20_000 });
  expect(popout.isClosed()).toBe(false);
});
