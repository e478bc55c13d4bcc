import { expect, test, type Page } from "@playwright/test";

const NAME_QUESTION = "By what name do you wish to be known";
const DISCONNECT_LINE = /^\*\*\* Disconnected(: .+)? \*\*\*$/;

async function open(page: Page) {
  await page.goto("./");
  // In browser mode the page connects a new character at once.
  await expect(page.getByTestId("session-state")).toHaveText("connected");
}

async function send(page: Page, text: string) {
  const box = page.getByTestId("command-input");
  await box.fill(text);
  await box.press("Enter");
}

test("the page carries the product name", async ({ page }) => {
  await open(page);
  await expect(page).toHaveTitle("Kestrel Moor New Client");
  await expect(page.getByTestId("title")).toContainText("Kestrel Moor");
  await expect(page.getByTestId("title")).toHaveAttribute("title", /^Kestrel Moor New Client /);
});

test("the browser offers only the WebSocket games", async ({ page }) => {
  await open(page);
  const options = page.getByTestId("game-select").locator("option");
  await expect(options).toHaveText(["Live Game", "Dev/Test"]);
  await expect(page.getByTestId("game-select").locator("option[value=telnet]")).toHaveCount(0);
});

test("storage keys land under the client's prefix", async ({ page, context }) => {
  await open(page);
  await page.evaluate(() => localStorage.setItem("theme", "dark"));
  expect(await page.evaluate(() => localStorage.getItem("theme"))).toBe("dark");
  const state = await context.storageState();
  const stored = state.origins.flatMap((o) => o.localStorage.map((e) => e.name));
  expect(stored).toContain("kestrel-moor-new-client:theme");
  expect(stored).not.toContain("theme");
});

test("a new character reaches the password question, disconnects and reconnects", async ({ page }, testInfo) => {
  const problems: string[] = [];
  page.on("pageerror", (error) => problems.push(`page error: ${error.message}`));
  page.on("console", (message) => {
    if (message.type() === "error") problems.push(`console: ${message.text()}`);
  });
  await open(page);
  const output = page.getByTestId("output");
  const state = page.getByTestId("session-state");
  const box = page.getByTestId("command-input");

  // In browser mode the page connects a new character at once.
  await expect(state).toHaveText("connected");
  await expect(output).toContainText(NAME_QUESTION);

  await send(page, "Brannoc");
  await expect(output).toContainText("Did I get that right, Brannoc (Y/N)?");
  await send(page, "y");
  await expect(output).toContainText("Give me a password for Brannoc:");
  await expect(box).toHaveClass(/masked/);
  await expect(box).toHaveAttribute("placeholder", "Password");

  await page.screenshot({ path: testInfo.outputPath("window-1440x880.png") });
  await page.setViewportSize({ width: 720, height: 480 });
  await page.screenshot({ path: testInfo.outputPath("window-720x480.png") });
  await page.setViewportSize({ width: 1440, height: 880 });

  await page.getByTestId("disconnect").click();
  await expect(state).toHaveText("closed");
  const lines = page.getByTestId("line");
  await expect(lines.filter({ hasText: DISCONNECT_LINE })).toHaveCount(1);
  await expect(box).not.toHaveClass(/masked/);

  await box.fill("");
  await box.press("Enter");
  await expect(state).toHaveText("connected");
  // Earlier lines survive the reconnect, and the new greeting follows the disconnect line.
  await expect(output).toContainText("Did I get that right, Brannoc (Y/N)?");
  await expect
    .poll(async () => {
      const text = await output.innerText();
      return text.lastIndexOf(NAME_QUESTION) > text.search(/\*\*\* Disconnected/);
    })
    .toBe(true);
  await page.screenshot({ path: testInfo.outputPath("window-reconnected.png") });
  expect(problems).toEqual([]);
});
