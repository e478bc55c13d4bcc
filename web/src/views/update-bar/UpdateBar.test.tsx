import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { KestrelShell } from "../../platform/shell";
import { UPDATE_CHECK_DELAY_MS, UpdateBar } from "./UpdateBar";

// The shell's side of the page interface: each command answers with what the test set up.
function fakeShell(answers: Record<string, () => Promise<unknown>>) {
  const calls: string[] = [];
  const shell: KestrelShell = {
    label: "main",
    invoke: (command: string) => {
      calls.push(command);
      return answers[command]?.() ?? Promise.reject(`unknown command "${command}"`);
    },
    listen: () => () => {},
  };
  return { shell, calls };
}

let root: HTMLElement;

beforeEach(() => {
  vi.useFakeTimers();
  root = document.createElement("div");
  document.body.appendChild(root);
});

afterEach(() => {
  render(null, root);
  root.remove();
  vi.useRealTimers();
});

const bar = () => root.querySelector("[data-testid=update-bar]");
const buttons = () => [...root.querySelectorAll("button")].map((b) => ({ text: b.textContent, disabled: b.disabled }));
const button = (text: string) => [...root.querySelectorAll("button")].find((b) => b.textContent === text)!;
async function settle() {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(0);
  });
}
async function startAndCheck(shell: KestrelShell) {
  act(() => render(<UpdateBar shell={shell} />, root));
  await act(async () => {
    await vi.advanceTimersByTimeAsync(UPDATE_CHECK_DELAY_MS);
  });
}

describe("update bar", () => {
  it("checks once, 4 s after start, and shows the offered version with its notes", async () => {
    const { shell, calls } = fakeShell({
      update_check: () => Promise.resolve({ version: "0.2.63", current: "0.2.62", notes: "Faster maps.", installable: true }),
    });
    act(() => render(<UpdateBar shell={shell} />, root));
    await act(async () => {
      await vi.advanceTimersByTimeAsync(UPDATE_CHECK_DELAY_MS - 1);
    });
    expect(calls).toEqual([]);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1);
    });
    expect(calls).toEqual(["update_check"]);
    expect(bar()!.querySelector("strong")!.textContent).toBe("Version 0.2.63 is ready.");
    expect(bar()!.textContent).toContain("Faster maps.");
    expect(buttons()).toEqual([
      { text: "Restart and update", disabled: false },
      { text: "Later", disabled: false },
    ]);
  });

  it("shows nothing when no newer version is offered or the check fails", async () => {
    for (const answer of [
      () => Promise.resolve(null),
      () => Promise.reject("could not check for updates: the download server did not answer in time"),
    ]) {
      const { shell } = fakeShell({ update_check: answer });
      await startAndCheck(shell);
      expect(bar()).toBeNull();
      render(null, root);
    }
  });

  it("says installing restarts the client when the notes are empty", async () => {
    const { shell } = fakeShell({ update_check: () => Promise.resolve({ version: "0.2.63", current: "0.2.62", notes: "" }) });
    await startAndCheck(shell);
    expect(bar()!.textContent).toContain("Installing it restarts the client, so finish what you are doing first.");
  });

  it("disables both buttons while installing and shows a failure in the bar, then lets the player retry", async () => {
    let fail!: (text: string) => void;
    const { shell, calls } = fakeShell({
      update_check: () => Promise.resolve({ version: "0.2.63", current: "0.2.62", notes: "" }),
      update_install: () => new Promise((_, reject) => (fail = reject)),
    });
    await startAndCheck(shell);
    act(() => button("Restart and update").click());
    expect(calls).toEqual(["update_check", "update_install"]);
    expect(buttons()).toEqual([
      { text: "Updating…", disabled: true },
      { text: "Later", disabled: true },
    ]);
    fail("the update could not be installed (the signature was made with another key)");
    await settle();
    expect(root.querySelector("[data-testid=update-error]")!.textContent).toBe(
      "the update could not be installed (the signature was made with another key)",
    );
    expect(buttons()).toEqual([
      { text: "Restart and update", disabled: false },
      { text: "Later", disabled: false },
    ]);
  });

  it("offers no install button for a copy installed for the whole computer", async () => {
    const { shell } = fakeShell({
      update_check: () => Promise.resolve({ version: "0.2.63", current: "0.2.62", notes: "", installable: false }),
    });
    await startAndCheck(shell);
    expect(bar()!.textContent).toContain("update it with your system's package manager");
    expect(buttons()).toEqual([{ text: "Later", disabled: false }]);
  });

  it("hides the bar for the rest of the run after Later", async () => {
    const { shell, calls } = fakeShell({ update_check: () => Promise.resolve({ version: "0.2.63", current: "0.2.62", notes: "" }) });
    await startAndCheck(shell);
    act(() => button("Later").click());
    expect(bar()).toBeNull();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(60_000);
    });
    expect(calls).toEqual(["update_check"]);
  });
});
