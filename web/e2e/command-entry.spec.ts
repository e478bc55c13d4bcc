import { expect, test, type Page } from "@playwright/test";
import { freshName } from "./names";

async function send(page: Page, text: string) {
  const box = page.getByTestId("command-input");
  await box.fill(text);
  await box.press("Enter");
}

test("typed commands are split, echoed with passwords hidden, and kept in the history", async ({ page }) => {
  test.setTimeout(90_000);
  await page.goto("./");
  const output = page.getByTestId("output");
  // In browser mode the page connects a new character at once.
  await expect(output).toContainText("By what name do you wish to be known");

  const name = freshName("Cmd");
  await send(page, name);
  await send(page, "y");
  await expect(output).toContainText(`Give me a password for ${name}:`);
  // At the password prompt the box is a password field and nothing is echoed.
  await expect(page.getByTestId("command-input")).toHaveAttribute("type", "password");
  await send(page, "moor;gate");
  await send(page, "moor;gate");
  // The new character is offered to be remembered; not now.
  await page.getByTestId("save-not-now").click();
  await expect(page.getByTestId("live-room")).toHaveText("Moorhaven Square");
  await expect(output).not.toContainText("moor;gate");

  // The separator splits; a doubled separator stands for itself.
  await send(page, "north;south");
  await expect(output).toContainText("north;south");
  await expect(page.getByTestId("live-room")).toHaveText("Moorhaven Square");
  await send(page, "say left;;right");
  const echo = page.locator("[data-testid=line][data-tag=echo]");
  await expect(echo.last()).toHaveText("say left;right");
  await expect(output).toContainText("You say, 'left;right'");

  // An account command's password never shows in the echo.
  const guild = freshName("Guild");
  await send(page, `account create ${guild} hunter2`);
  await expect(output).toContainText(`account create ${guild} [hidden]`);
  await expect(output).not.toContainText("hunter2");

  // Up recalls the newest matching command; the masked one is not in the history.
  const box = page.getByTestId("command-input");
  await box.press("ArrowUp");
  await expect(box).toHaveValue("say left;;right");
  await box.press("ArrowDown");
  await expect(box).toHaveValue("");
  await box.fill("nor");
  await box.press("ArrowUp");
  await expect(box).toHaveValue("north;south");
});
