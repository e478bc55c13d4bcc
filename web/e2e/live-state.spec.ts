import { expect, test, type Page } from "@playwright/test";
import { freshName } from "./names";

async function send(page: Page, text: string) {
  const box = page.getByTestId("command-input");
  await box.fill(text);
  await box.press("Enter");
}

test("a character's room and vitals follow the game as it walks and fights", async ({ page }, testInfo) => {
  test.setTimeout(240_000);
  await page.goto("./");
  const output = page.getByTestId("output");
  // In browser mode the page connects a new character at once.
  await expect(output).toContainText("By what name do you wish to be known");

  const name = freshName("Tes");
  await send(page, name);
  await send(page, "y");
  await expect(output).toContainText(`Give me a password for ${name}:`);
  await send(page, "heather-gate");
  await send(page, "heather-gate");
  // The new character is offered to be remembered; not now.
  await page.getByTestId("save-not-now").click();

  const live = page.getByTestId("live-state");
  await expect(page.getByTestId("live-name")).toHaveText(name);
  await expect(page.getByTestId("live-room")).toHaveText("Moorhaven Square");
  await expect(page.getByTestId("vital-hp")).toHaveText("20/20");

  await send(page, "north");
  await expect(page.getByTestId("live-room")).toHaveText("Lantern Street");
  await send(page, "south");
  await send(page, "west");
  await expect(page.getByTestId("live-room")).not.toHaveText("Moorhaven Square");

  // Another test may have killed the stray dog: it comes back after a while.
  await expect
    .poll(
      async () => {
        if ((await output.textContent())?.includes("stray dog")) return true;
        await send(page, "look");
        return false;
      },
      { timeout: 150_000, intervals: [3000] },
    )
    .toBe(true);
  // The stray dog bites back at least twice before it can fall.
  await send(page, "kill dog");
  await expect(page.getByTestId("vital-hp")).not.toHaveText("20/20", { timeout: 30_000 });
  await live.screenshot({ path: testInfo.outputPath("live-state.png") });
});
