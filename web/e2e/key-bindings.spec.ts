// Key bindings and triggers against the stand-in engine: a key bound in the Profiles
// window's Keys tab sends its command when pressed in the main window, and a trigger made
// in the Triggers tab answers a line of game text.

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

async function openProfiles(page: Page): Promise<Locator> {
  await page.getByRole("button", { name: "Profiles", exact: true }).click();
  const profiles = page.getByTestId("profiles-window");
  await expect(profiles).toBeVisible();
  return profiles;
}

test("a key bound in the Keys tab sends its command from the selected window", async ({ page }, testInfo) => {
  const win = await firstCharacter(page, "Kbd");
  const profiles = await openProfiles(page);
  await profiles.getByRole("tab", { name: "Keys" }).click();
  await profiles.getByRole("button", { name: "New key" }).click();

  const key = profiles.getByTestId("key-button");
  await key.click();
  await expect(key).toHaveText("Press a key (F-key, numpad, or with Ctrl/Alt)…");
  await page.keyboard.press("a");
  await expect(profiles.getByTestId("key-refused")).toHaveText(/^A stays for typing\./);
  await page.keyboard.press("F5");
  await expect(key).toHaveText("F5");
  await profiles.getByLabel("Command").fill("say the key works");
  await profiles.getByLabel("Command").press("Tab");
  await page.screenshot({ path: testInfo.outputPath("keys-1440x880.png") });
  await profiles.getByRole("button", { name: "Close", exact: true }).click();
  await expect(profiles).toBeHidden();

  await win.getByTestId("command-input").focus();
  await page.keyboard.press("F5");
  await expect(win.getByTestId("output")).toContainText("You say, 'the key works'");
  await expect(win.getByTestId("command-input")).toHaveValue("");
});

test("a trigger made in the Triggers tab answers a line of game text, highlights it and plays its tone", async ({ page }, testInfo) => {
  // Every oscillator the page starts, with its frequency: the alert tones are made of them.
  await page.addInitScript(() => {
    const started: number[] = [];
    (window as unknown as { __oscillators: number[] }).__oscillators = started;
    const original = AudioContext.prototype.createOscillator;
    AudioContext.prototype.createOscillator = function (this: AudioContext) {
      const oscillator = original.call(this);
      let frequency = oscillator.frequency.value;
      const setValue = oscillator.frequency.setValueAtTime.bind(oscillator.frequency);
      oscillator.frequency.setValueAtTime = (value: number, time: number) => {
        frequency = value;
        return setValue(value, time);
      };
      const start = oscillator.start.bind(oscillator);
      oscillator.start = (when?: number) => {
        started.push(frequency);
        start(when);
      };
      return oscillator;
    };
  });
  const win = await firstCharacter(page, "Trg");
  await expect(win.getByTestId("output")).toContainText("[ Exits: north east south west ]");

  const profiles = await openProfiles(page);
  await profiles.getByRole("button", { name: "New trigger" }).click();
  const editor = profiles.getByTestId("trigger-editor");
  await editor.getByLabel("Name this trigger").fill("Way out");
  await editor.getByRole("button", { name: "Pick from recent lines" }).click();
  await editor.getByTestId("recent-line").filter({ hasText: "[ Exits: north east south west ]" }).click();
  await expect(editor.getByLabel("Pattern")).toHaveValue("[ Exits: north east south west ]");
  await editor.getByRole("button", { name: "west", exact: true }).click();
  await expect(editor.getByLabel("Pattern")).toHaveValue("[ Exits: north east south %1 ]");
  await editor.getByLabel("Command", { exact: true }).fill("say out through the %1");
  await editor.getByRole("button", { name: "Add a step", exact: true }).click();
  await editor.getByLabel("Step", { exact: true }).last().selectOption({ label: "Show a banner" });
  await editor.getByLabel("Banner text").fill("%name found the way out");
  await editor.getByLabel("Banner text").press("Tab");
  await editor.getByRole("button", { name: "Add a step", exact: true }).click();
  await editor.getByLabel("Step", { exact: true }).last().selectOption({ label: "Highlight the line" });
  await editor.getByLabel("Colour").selectOption({ label: "Green" });
  await editor.getByRole("button", { name: "Add a step", exact: true }).click();
  await editor.getByLabel("Step", { exact: true }).last().selectOption({ label: "Play a sound" });
  await editor.getByLabel("Sound").selectOption({ label: "Chime" });
  await page.screenshot({ path: testInfo.outputPath("trigger-editor-1440x880.png") });
  await editor.getByRole("button", { name: "Done" }).click();
  await expect(profiles.getByTestId("trigger").last()).toContainText('When a line contains "[ Exits: north east south %1 ]"');
  await page.screenshot({ path: testInfo.outputPath("triggers-1440x880.png") });
  await profiles.getByRole("button", { name: "Close", exact: true }).click();

  await send(win, "look");
  await expect(win.getByTestId("output")).toContainText("You say, 'out through the west'");
  await expect(page.getByTestId("banner").filter({ hasText: "found the way out" })).toHaveCount(1);
  // The matched line is drawn on the chosen colour; the line before it is not.
  const exits = win.getByTestId("output").locator(".line.highlight").filter({ hasText: "[ Exits: north east south west ]" });
  await expect(exits.last()).toHaveCSS("background-color", "rgba(70, 170, 80, 0.3)");
  // The chime: three sine tones at 523, 659 and 784 Hz.
  await expect.poll(() => page.evaluate(() => (window as unknown as { __oscillators: number[] }).__oscillators)).toEqual([523, 659, 784]);
});
