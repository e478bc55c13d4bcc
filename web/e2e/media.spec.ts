// The game's music and sounds against the stand-in engine: its soundtrack really plays from
// the engine's own media address, a sound test plays the game's sound, and the Music &
// sounds settings change the game's options through the character's session.

import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { expect, test, type Page } from "@playwright/test";
import { enterAsNewCharacter, send } from "./characters";

const { mediaBase } = JSON.parse(readFileSync(join(dirname(fileURLToPath(import.meta.url)), "../../config/app.json"), "utf8")) as {
  mediaBase: string;
};

declare global {
  interface Window {
    __KM_PLAYED__?: string[];
  }
}

/** Every audio source that reached "playing", in order (media events reach the document's capturing listeners). */
async function recordPlaying(page: Page) {
  await page.addInitScript(() => {
    window.__KM_PLAYED__ = [];
    document.addEventListener("playing", (e) => window.__KM_PLAYED__!.push((e.target as HTMLMediaElement).currentSrc), true);
  });
}

const played = (page: Page) => page.evaluate(() => window.__KM_PLAYED__ ?? []);

test("the soundtrack plays from the engine's media address, a sound test plays the game's sound, and Settings turns music off", async ({
  page,
}) => {
  await recordPlaying(page);
  await page.goto("./");
  const win = page.getByTestId("char-window").nth(0);
  const name = await enterAsNewCharacter(win, "Mus");
  const later = page.getByTestId("save-not-now");
  if (await later.isVisible()) await later.click();

  const score = `${mediaBase}01-moorhaven-square.mp3`;
  expect(score).toMatch(/^http:\/\/127\.0\.0\.1:4401\/media\//);
  await expect.poll(() => played(page)).toContain(score);
  const music = page.locator(`audio[src="${score}"]`);
  await expect(music).toHaveCount(1);
  // It really advances, and it loops.
  await expect.poll(() => music.evaluate((a: HTMLAudioElement) => !a.paused && a.loop && a.currentTime > 0.3)).toBe(true);

  await send(win, "sounds test level");
  await expect(win.getByTestId("output")).toContainText("Playing the Level gained sound.");
  await expect.poll(() => played(page)).toContain(`${mediaBase}level.wav`);

  await page.getByRole("button", { name: "Settings", exact: true }).click();
  await page.getByTestId("settings-window").getByTestId("settings-tab-audio").click();
  const section = page.getByTestId("media-settings");
  await expect(section.getByRole("heading", { name: `Music · ${name} (master)` })).toBeVisible();
  await section.getByLabel("Play game music").click();
  await expect(win.getByTestId("output")).toContainText("Music off.");
  await expect(section.getByLabel("Play game music")).not.toBeChecked();
  await expect(music).toHaveCount(0);
});
