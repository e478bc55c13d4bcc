// Screen-reader play against the stand-in engine: the login question is announced
// before login, game lines afterwards (without the echo of typed commands), and
// "Read status" speaks the character's room, exits and health.

import { expect, test } from "@playwright/test";
import { freshName } from "./names";

const STORAGE_PREFIX = "kestrel-moor-new-client:";

test("screen-reader mode announces the login question, game lines and the status", async ({ page }) => {
  test.setTimeout(90_000);
  await page.addInitScript((key) => {
    if (sessionStorage.getItem("prefs-set")) return;
    sessionStorage.setItem("prefs-set", "1");
    localStorage.setItem(key, JSON.stringify({ screenReader: true }));
  }, `${STORAGE_PREFIX}prefs.v1`);
  await page.goto("./");

  const announcements = page.getByTestId("announcements");
  const box = page.getByTestId("command-input");
  const send = async (text: string) => {
    await box.fill(text);
    await box.press("Enter");
  };
  await expect(page.getByTestId("playing-as")).toHaveText("Playing as Character 1");
  await expect(page.getByRole("log", { name: "Game text" })).toBeVisible();

  // Before login the unfinished question line is spoken on its own.
  await expect(announcements).toContainText("By what name do you wish to be known?");
  await page.getByTestId("read-status").click();
  await expect(announcements).toContainText("Room, exits and health are available after you enter the game.");

  const name = freshName("Sr");
  await send(name);
  await send("y");
  await expect(announcements).toContainText(`Give me a password for ${name}:`);
  await send("quiet-reeds");
  await send("quiet-reeds");
  await page.getByTestId("save-not-now").click();
  await expect(page.getByTestId("playing-as")).toHaveText(`Playing as ${name}`);
  await expect(announcements).toContainText(`Welcome to Kestrel Moor, ${name}!`);

  await send("north");
  await expect(announcements).toContainText("Lantern Street");
  // Typed commands are echoed in the game text but not spoken.
  const spoken = await announcements.locator("p").allTextContents();
  expect(spoken.some((entry) => entry.split("\n").includes("north"))).toBe(false);
  expect(spoken.join("\n")).not.toContain("quiet-reeds");

  await page.getByTestId("read-status").click();
  await expect(announcements).toContainText(`${name}. Lantern Street. Reported exits are`);
  await expect(announcements).toContainText("Health is 20 of 20 hit points.");
  await page.getByTestId("read-status").click();
  await expect(announcements.locator("p").last()).toContainText("Status again. ");
});
