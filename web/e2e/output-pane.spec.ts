// The output pane against the stand-in engine: colours of styled runs, a burst of 5000
// lines, loading earlier lines while reading further up, and "Jump to latest".

import { expect, test, type Locator, type Page } from "@playwright/test";
import { freshName } from "./names";

const NAME_QUESTION = "By what name do you wish to be known";
const MAX_SHOWN = 1500;

async function send(page: Page, text: string) {
  const box = page.getByTestId("command-input");
  await box.fill(text);
  await box.press("Enter");
}

/** A character name nobody used yet on this engine (letters only). */
async function connect(page: Page, desktop = false) {
  await page.goto("./");
  if (desktop) {
    // The desktop main window starts empty: connect a new character from the top bar.
    await page.getByTestId("game-select").selectOption("direct");
    await page.getByTestId("connect-character").click();
    await page.getByTestId("chooser-new").click();
  }
  // In browser mode the page connects a new character at once.
  await expect(page.getByTestId("session-state")).toHaveText("connected");
  await expect(page.getByTestId("output")).toContainText(NAME_QUESTION);
}

async function enterAsNewCharacter(page: Page, offered = true) {
  const output = page.getByTestId("output");
  const name = freshName("Pane");
  await send(page, name);
  await expect(output).toContainText(`Did I get that right, ${name} (Y/N)?`);
  await send(page, "y");
  await expect(output).toContainText(`Give me a password for ${name}:`);
  await send(page, "heather-and-stone");
  await expect(output).toContainText("Please retype password:");
  await send(page, "heather-and-stone");
  await expect(output).toContainText(`Welcome to Kestrel Moor, ${name}!`);
  // The welcome can show before the game ends the password prompt: text typed into the
  // password field then goes with it, so wait for the command box to be the text area again.
  await expect(page.getByTestId("command-input")).not.toHaveAttribute("type", "password");
  // A character connected at the start is offered to be remembered; not now.
  if (offered) await page.getByTestId("save-not-now").click();
}

/** Pixels between the bottom of the visible part of the pane and the end of its content. */
const distanceFromBottom = (output: Locator) => output.evaluate((el) => el.scrollHeight - el.scrollTop - el.clientHeight);

/** Where a line sits relative to the top of the pane's visible area. */
async function offsetInPane(output: Locator, line: Locator): Promise<number> {
  const pane = await output.elementHandle();
  return line.evaluate((el, p) => el.getBoundingClientRect().top - (p as Element).getBoundingClientRect().top, pane);
}

test("styled engine output shows the theme's colours; narrow panes replace the title art", async ({ page }, testInfo) => {
  // The theme setting is "system" until the player chooses one: a dark system shows the dark theme.
  await page.emulateMedia({ colorScheme: "dark" });
  await connect(page);
  const output = page.getByTestId("output");
  // The title art is bold yellow: shown as bright yellow (palette 11 of the dark theme) in normal weight.
  const art = output.locator(".banner-art .art-text > span", { hasText: "|_|" }).last();
  await expect(art).toHaveCSS("color", "rgb(242, 210, 119)");
  await expect(art).toHaveCSS("font-weight", "400");
  // The tagline is cyan (palette 6).
  await expect(output.locator(".banner-credit span[style]", { hasText: "Wind over heather" })).toHaveCSS("color", "rgb(92, 196, 208)");
  // The system turning light turns the pane light: palette 11 of the light theme.
  await page.emulateMedia({ colorScheme: "light" });
  await expect(art).toHaveCSS("color", "rgb(165, 106, 0)");
  await page.emulateMedia({ colorScheme: "dark" });
  await expect(art).toHaveCSS("color", "rgb(242, 210, 119)");
  await expect(art).toHaveCSS("white-space", "pre");
  await expect(output).toHaveCSS("font-size", "12.5px");
  await expect(output).toHaveCSS("white-space", "pre-wrap");
  await page.screenshot({ path: testInfo.outputPath("greeting-1440x880.png") });
  // Fewer than 68 characters per line give the narrow style; it is measured again on resize.
  await expect(output).not.toHaveClass(/narrow/);
  await page.setViewportSize({ width: 480, height: 480 });
  await expect(output).toHaveClass(/narrow/);
  // Narrow panes show the game's name instead of the title art.
  await expect(output.locator(".banner-name")).toHaveText("K E S T R E L   M O O R");
  await expect(output.locator(".banner-name")).toBeVisible();
  await expect(art).toBeHidden();
  await page.screenshot({ path: testInfo.outputPath("narrow-480x480.png") });
  await page.setViewportSize({ width: 1440, height: 880 });
  await expect(output).not.toHaveClass(/narrow/);
});

test("desktop: a web link the shell cannot open leaves a notice with the address to copy", async ({ page }, testInfo) => {
  await page.addInitScript(() => {
    const calls: Array<{ command: string; args: unknown }> = [];
    (window as unknown as { __shellCalls: typeof calls }).__shellCalls = calls;
    window.__KESTREL_SHELL__ = {
      label: "main",
      invoke(command: string, args?: object) {
        calls.push({ command, args });
        return command === "open_game_link" ? Promise.reject("unknown command") : Promise.resolve(null);
      },
      listen() {
        return () => {};
      },
    };
  });
  await connect(page, true);
  await enterAsNewCharacter(page, false);
  const output = page.getByTestId("output");
  await send(page, "burst 20");
  await expect(output.getByTestId("line").filter({ hasText: "Burst line 20 of 20" })).toHaveCount(1);

  const web = output.locator("a[data-link-kind=web]").first();
  const url = await web.getAttribute("data-link-value");
  expect(url).toMatch(/^https?:\/\//);
  await web.click();
  await expect(page.getByTestId("pane-notice")).toHaveText(`Could not open the default browser. You can copy this link:\n${url}×`);
  const calls = await page.evaluate(() => (window as unknown as { __shellCalls: Array<{ command: string; args: any }> }).__shellCalls);
  expect(calls.filter((c) => c.command === "open_game_link").map((c) => c.args)).toEqual([{ url }]);
  await page.setViewportSize({ width: 720, height: 480 });
  await page.screenshot({ path: testInfo.outputPath("link-notice-720x480.png") });
});

test("a burst of 5000 lines follows the end, loads earlier lines above without jumping, and jumps back", async ({ page }, testInfo) => {
  const problems: string[] = [];
  page.on("pageerror", (error) => problems.push(`page error: ${error.message}`));
  await connect(page);
  await enterAsNewCharacter(page);
  const output = page.getByTestId("output");
  const lines = output.getByTestId("line");
  const jump = page.getByTestId("jump-latest");

  await send(page, "burst 5000");
  await expect(lines.filter({ hasText: "Burst line 5000 of 5000" })).toHaveCount(1);
  // The prompt that ends the burst is the last line.
  await expect(lines.last()).toHaveText(/^<\d+hp \d+m \d+mv>/);
  expect(await lines.count()).toBeLessThanOrEqual(MAX_SHOWN);
  await expect(lines.filter({ hasText: "Burst line 3000 of 5000" })).toHaveCount(0);
  await expect(output).toHaveAttribute("data-following", "true");
  await expect.poll(() => distanceFromBottom(output)).toBeLessThanOrEqual(24);
  await expect(jump).toBeHidden();
  await page.screenshot({ path: testInfo.outputPath("burst-1440x880.png") });

  // Read further up: the first shown line comes into view and earlier lines are inserted above it.
  const firstShown = (await lines.first().innerText()).trim();
  expect(firstShown).toMatch(/Burst line \d+ of 5000/);
  const anchor = lines.filter({ hasText: firstShown }).first();
  const box = (await output.boundingBox())!;
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  for (let i = 0; i < 200 && (await lines.count()) <= MAX_SHOWN; i++) await page.mouse.wheel(0, -400);
  await expect(jump).toBeVisible();
  await expect.poll(() => lines.count()).toBeGreaterThan(MAX_SHOWN);
  await expect(output).toHaveAttribute("data-following", "false");
  // The view kept its place: when the load began, the line that had been first sat at most
  // one screen above the pane's top, and the wheel moved on by at most one step since;
  // without the adjustment the 1500 inserted lines would have pushed it far down.
  const settled = await offsetInPane(output, anchor);
  expect(settled).toBeGreaterThanOrEqual(-box.height);
  expect(settled).toBeLessThanOrEqual(450);
  expect(await output.evaluate((el) => el.scrollTop)).toBeGreaterThan(1000);
  await page.screenshot({ path: testInfo.outputPath("read-back-1440x880.png") });
  await page.setViewportSize({ width: 720, height: 480 });
  await page.screenshot({ path: testInfo.outputPath("read-back-720x480.png") });

  await jump.click();
  await expect(jump).toBeHidden();
  await expect(output).toHaveAttribute("data-following", "true");
  await expect.poll(() => lines.count()).toBeLessThanOrEqual(MAX_SHOWN);
  await expect.poll(() => distanceFromBottom(output)).toBeLessThanOrEqual(24);
  await expect(lines.filter({ hasText: "Burst line 5000 of 5000" })).toBeInViewport();
  await page.screenshot({ path: testInfo.outputPath("latest-720x480.png") });
  expect(problems).toEqual([]);
});

test("a flood of 50,000 lines ends on its last line with at most 1500 shown, and lines already shown are kept, not rebuilt", async ({
  page,
}, testInfo) => {
  const problems: string[] = [];
  page.on("pageerror", (error) => problems.push(`page error: ${error.message}`));
  await connect(page);
  await enterAsNewCharacter(page);
  const output = page.getByTestId("output");
  const lines = output.getByTestId("line");

  await send(page, "burst 50000");
  await expect(lines.filter({ hasText: "Burst line 50000 of 50000" })).toHaveCount(1, { timeout: 60_000 });
  await expect(lines.last()).toHaveText(/^<\d+hp \d+m \d+mv>/);
  expect(await lines.count()).toBeLessThanOrEqual(MAX_SHOWN);
  await expect(output).toHaveAttribute("data-following", "true");
  await expect.poll(() => distanceFromBottom(output)).toBeLessThanOrEqual(24);

  // Mark the element of a line already shown; later arrivals append and must leave it be.
  const marked = lines.filter({ hasText: "Burst line 49990 of 50000" });
  await marked.evaluate((el) => el.setAttribute("data-kept", "yes"));
  await send(page, "burst 20");
  await expect(lines.filter({ hasText: "Burst line 20 of 20" })).toHaveCount(1);
  await expect(output.locator("[data-kept=yes]")).toHaveText(/Burst line 49990 of 50000/);
  expect(await lines.count()).toBeLessThanOrEqual(MAX_SHOWN);
  await page.screenshot({ path: testInfo.outputPath("flood-1440x880.png") });
  expect(problems).toEqual([]);
});
