// Lua scripts against the stand-in engine: a script saved in the Scripts tab and called
// with "#script name arg" sends its command to the game, and an endless script is stopped
// after five seconds. Prints the time from a Lua worker's creation to its first reply.

import { expect, test, type Locator, type Page } from "@playwright/test";
import { enterAsNewCharacter, send } from "./characters";

/** Records when each worker the page makes was created and when its first message came. */
async function timeWorkers(page: Page) {
  await page.addInitScript(() => {
    const starts: { created: number; firstReply?: number }[] = [];
    (window as unknown as { __workers: typeof starts }).__workers = starts;
    const Original = window.Worker;
    window.Worker = class extends Original {
      constructor(url: string | URL, options?: WorkerOptions) {
        const entry: { created: number; firstReply?: number } = { created: performance.now() };
        super(url, options);
        starts.push(entry);
        this.addEventListener("message", () => {
          entry.firstReply ??= performance.now();
        });
      }
    };
  });
}

async function firstCharacter(page: Page, prefix: string): Promise<Locator> {
  await page.goto("./");
  const win = page.getByTestId("char-window").nth(0);
  await enterAsNewCharacter(win, prefix);
  const later = page.getByTestId("save-not-now");
  if (await later.isVisible()) await later.click();
  return win;
}

async function saveScript(page: Page, name: string, code: string) {
  await page.getByRole("button", { name: "Profiles", exact: true }).click();
  const profiles = page.getByTestId("profiles-window");
  await profiles.getByRole("tab", { name: "Scripts" }).click();
  await profiles.getByTestId("script-name").fill(name);
  await profiles.getByTestId("script-code").fill(code);
  await profiles.getByRole("button", { name: "Save script" }).click();
  await expect(profiles.getByText("Saved.")).toBeVisible();
  await expect(profiles.getByTestId("script-call")).toHaveText(`#script ${name}`);
  await profiles.getByRole("button", { name: "Close", exact: true }).click();
  await expect(profiles).toBeHidden();
}

test("a script saved in the Scripts tab sends its command with #script", async ({ page }) => {
  await timeWorkers(page);
  const win = await firstCharacter(page, "Lua");
  await saveScript(page, "greet", 'send("say " .. arguments) echo("greeted as " .. name)');

  await send(win, "#script greet hello moor");
  await expect(win.getByTestId("output")).toContainText("You say, 'hello moor'");
  await expect(page.getByTestId("banner").filter({ hasText: /^greeted as Lua/ })).toBeVisible();

  // Start-up time of a run: worker creation to its first reply, over a few runs.
  for (let i = 0; i < 4; i++) {
    await send(win, `#script greet again ${i}`);
    await expect(win.getByTestId("output")).toContainText(`You say, 'again ${i}'`);
  }
  const times = await page.evaluate(() =>
    (window as unknown as { __workers: { created: number; firstReply?: number }[] }).__workers.map((w) =>
      w.firstReply === undefined ? null : Math.round(w.firstReply - w.created),
    ),
  );
  console.log(`Lua run start (worker creation to first reply), ms: ${times.join(", ")}`);
  expect(times.every((t) => t !== null)).toBe(true);
});

test("an endless script is stopped after five seconds", async ({ page }) => {
  const win = await firstCharacter(page, "Lub");
  await saveScript(page, "spin", "while true do end");
  await send(win, "#script spin");
  await expect(page.getByTestId("stop-scripts")).toBeVisible();
  await expect(page.getByTestId("banner").filter({ hasText: "Lua spin: Stopped after 5 seconds." })).toBeVisible({
    timeout: 10_000,
  });
  await expect(page.getByTestId("stop-scripts")).toBeHidden();
});
