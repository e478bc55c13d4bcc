import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { choose, mountApp, typeAndEnter, windowInfo, windowsDocument } from "../testing";
import { mountRealApp } from "../testing/realApp";
import { createRealCore } from "../testing/realCore";
import { chosenWindows, SEND_EVERYONE, SEND_SELECTED, usesSharedLine, validSendTo } from "./sharedLine";

let root: HTMLElement;

beforeEach(() => {
  root = document.createElement("div");
  document.body.appendChild(root);
});

afterEach(() => {
  render(null, root);
  root.remove();
});

const SINGLE = { layout: { gridCol: 50, gridRow: 50, inputMode: "single" } };

/** s1 master (Live Game), s2 focused (Live Game), s3 on Dev/Test. */
const three = () => [
  windowInfo("s1", 1, { displayName: "Brannoc", focused: false }),
  windowInfo("s2", 2, { displayName: "Ysolde", focused: true }),
  windowInfo("s3", 3, { displayName: "Cadoc", target: "development", gameLabel: "Dev/Test" }),
];

describe("shared command line: choices", () => {
  it.each([
    [{ inputMode: "single" }, false, true],
    [{ inputMode: "single" }, true, false],
    [{ inputMode: "windows" }, false, false],
    [null, false, false],
  ])("layout %j, screen reader %s: shared line %s", (layout, screenReader, expected) => {
    expect(usesSharedLine(layout, screenReader)).toBe(expected);
  });

  it.each([
    ["the selected window", SEND_SELECTED, "s2", ["s2"]],
    ["one named window", "s3", "s2", ["s3"]],
    ["everyone in the selected game", SEND_EVERYONE, "s2", ["s2", "s1"]],
    ["everyone in another game", SEND_EVERYONE, "s3", ["s3"]],
    ["a window that has gone", "s9", "s2", ["s2"]],
  ])("%s", (_name, sendTo, focus, ids) => {
    const doc = { ...windowsDocument(three()), focus };
    expect(chosenWindows(doc, validSendTo(doc, sendTo)).map((w) => w.id)).toEqual(ids);
  });
});

describe("shared command line", () => {
  it("replaces the windows' command boxes with one line and its Send to choices", () => {
    const { $, $$ } = mountApp(root, windowsDocument(three()), SINGLE);
    expect($$("command-input")).toEqual([]);
    const sendTo = $<HTMLSelectElement>("send-to");
    expect([...sendTo.options].map((o) => o.textContent)).toEqual([
      "Selected window",
      "Brannoc · Live Game",
      "Ysolde · Live Game",
      "Cadoc · Dev/Test",
      "Everyone in selected game",
    ]);
    expect(sendTo.closest("label")!.textContent).toContain("Send to");
    expect($<HTMLTextAreaElement>("shared-command-input").placeholder).toBe("Command");
    choose(sendTo, "everyone");
    expect($<HTMLTextAreaElement>("shared-command-input").placeholder).toBe("Command for everyone in selected game");
  });

  it.each([
    ["selected", ["s2"]],
    ["s3", ["s3"]],
    ["everyone", ["s2", "s1"]],
  ])("Enter sends to the chosen windows (%s)", (sendTo, sessions) => {
    const { $, sent } = mountApp(root, windowsDocument(three()), SINGLE);
    choose($<HTMLSelectElement>("send-to"), sendTo);
    typeAndEnter($<HTMLTextAreaElement>("shared-command-input"), "look");
    expect(sent("entry.submit")).toEqual([{ op: "entry.submit", history: "shared", sessions, text: "look", keepInput: false }]);
  });

  it.each([
    ["one closed window", "s3", [{ op: "main.reconnect", window: "s3" }]],
    ["several windows", "everyone", []],
  ])("an empty line reconnects only %s", (_name, sendTo, reconnects) => {
    const { $, core, sent } = mountApp(root, windowsDocument(three()), SINGLE);
    core.answers["entry.submit"] = () => ({ action: "reconnect", keep: false });
    choose($<HTMLSelectElement>("send-to"), sendTo);
    typeAndEnter($<HTMLTextAreaElement>("shared-command-input"), "");
    expect(sent("main.reconnect")).toEqual(reconnects);
  });

  it.each([
    ["the chosen window at a password prompt", "selected", "s2", "password"],
    ["one of everyone at a password prompt", "everyone", "s1", "password"],
    ["a window not chosen at a password prompt", "selected", "s3", "textarea"],
  ])("masks the line for %s", (_name, sendTo, atPrompt, field) => {
    const { $, setState } = mountApp(root, windowsDocument(three()), SINGLE);
    choose($<HTMLSelectElement>("send-to"), sendTo);
    setState(atPrompt, { state: "connected", passwordPrompt: true });
    const input = $<HTMLInputElement>("shared-command-input");
    expect(input.tagName === "TEXTAREA" ? "textarea" : input.type).toBe(field);
    if (field === "password") expect(input.placeholder).toBe("Password");
  });

  it("takes the keys typed where no field keeps them", () => {
    const { $ } = mountApp(root, windowsDocument(three()), SINGLE);
    act(() => {
      document.body.dispatchEvent(new KeyboardEvent("keydown", { key: "n", bubbles: true, cancelable: true }));
    });
    expect(document.activeElement).toBe($("shared-command-input"));
  });

  it("a click in a window's text moves the keyboard to the shared line", () => {
    const { $, $$ } = mountApp(root, windowsDocument(three()), SINGLE);
    act(() => $$("output")[1]!.click());
    expect(document.activeElement).toBe($("shared-command-input"));
  });

  it("is not used in screen-reader mode", () => {
    const { $, $$ } = mountApp(root, windowsDocument(three()), { ...SINGLE, preferences: { screenReader: true } });
    expect($("shared-command-line")).toBeNull();
    expect($$("command-input")).toHaveLength(1);
  });
});

describe("shared command line with the real core", () => {
  it("sends a password only to the session at the password prompt, echoes it nowhere and says so", async () => {
    const rc = await createRealCore({ stored: { "layout.v1": JSON.stringify({ inputMode: "single" }) } });
    const app = mountRealApp(root, rc);
    rc.intent({ op: "main.add" });
    rc.intent({ op: "main.add" });
    const [asking, playing] = [rc.engine(0), rc.engine(1)];
    asking.open().prompt("Password: ", true);
    playing.open().text("You are standing in the square.\n");
    choose(app.$<HTMLSelectElement>("send-to")!, "everyone");

    const field = app.$<HTMLInputElement>("shared-command-input")!;
    expect(field.type).toBe("password");
    typeAndEnter(field, "heather-gate");

    expect(asking.inputs()).toEqual(["heather-gate"]);
    expect(playing.inputs()).toEqual([]);
    for (const id of ["s1", "s2"]) expect(app.paneLines(id).join("\n")).not.toContain("heather-gate");
    expect(app.$$("banner").map((b) => b.textContent)).toEqual([
      "The password went only to the characters asking for one; one other character got nothing.",
    ]);
  });
});
