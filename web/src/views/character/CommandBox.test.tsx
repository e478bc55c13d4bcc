import { createRef, render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { Intent } from "../../core/intents";
import { FakeCore } from "../testing";
import { CommandBox, type CommandBoxHandle, type CommandBoxProps } from "./CommandBox";

let root: HTMLElement;

beforeEach(() => {
  root = document.createElement("div");
  document.body.appendChild(root);
});

afterEach(() => {
  render(null, root);
  root.remove();
});

type Field = HTMLTextAreaElement | HTMLInputElement;

function mount(props: Partial<CommandBoxProps> = {}) {
  const core = new FakeCore();
  const failures: string[] = [];
  let reconnects = 0;
  const handle = createRef<CommandBoxHandle>();
  const attempt = (action: () => void) => {
    try {
      action();
    } catch (error) {
      failures.push((error as Error).message);
    }
  };
  let current = props;
  const show = (more: Partial<CommandBoxProps> = {}) => {
    current = { ...current, ...more };
    act(() => {
      render(
        <CommandBox
          ref={handle}
          core={core}
          history="h1"
          sessions={["s1"]}
          placeholder="Command for Brannoc"
          onReconnect={() => reconnects++}
          attempt={attempt}
          {...current}
        />,
        root,
      );
    });
  };
  show();
  const field = () => root.querySelector<Field>("[data-testid=command-input]")!;
  const button = () => root.querySelector<HTMLButtonElement>("[data-testid=recent-commands]");
  const menu = () => root.querySelector<HTMLElement>("[role=menu]");
  const items = () => [...root.querySelectorAll<HTMLElement>("[role=menuitem]")];
  const answer = (op: Intent["op"], result: (doc: Intent) => unknown) => {
    core.answers[op] = result;
  };
  return {
    core,
    failures,
    handle,
    show,
    field,
    button,
    menu,
    items,
    answer,
    reconnects: () => reconnects,
  };
}

/** Types into the field as the user would: the new text arrives with an input event; the caret goes to `caret`. */
function type(el: Field, text: string, caret = text.length) {
  act(() => {
    el.value = text;
    el.dispatchEvent(new Event("input", { bubbles: true }));
  });
  el.setSelectionRange(caret, caret);
}

function press(el: Element, key: string, init: KeyboardEventInit = {}) {
  const ev = new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true, ...init });
  act(() => {
    el.dispatchEvent(ev);
  });
  return ev;
}

const selection = (el: Field) => [el.selectionStart, el.selectionEnd];

describe("command box: Enter", () => {
  it.each([
    ["Enter", true, {}],
    ["Shift+Enter", false, { shiftKey: true }],
    ["Enter while an input method composes", false, { isComposing: true }],
    ["Enter reported with key code 229", false, { keyCode: 229 }],
    ["Ctrl+Enter", false, { ctrlKey: true }],
    ["Alt+Enter", false, { altKey: true }],
  ] as const)("%s sends: %s", (_name, sends, init) => {
    const { core, field } = mount();
    type(field(), "look");
    const ev = press(field(), "Enter", init);
    expect(ev.defaultPrevented).toBe(sends);
    expect(core.ops()).toEqual(sends ? ["entry.submit"] : []);
    expect(field().value).toBe(sends ? "" : "look");
  });

  it("leaves keys to the input method from compositionstart to compositionend", () => {
    const { core, field } = mount();
    type(field(), "にほん");
    act(() => {
      field().dispatchEvent(new CompositionEvent("compositionstart", { bubbles: true }));
    });
    expect(press(field(), "Enter").defaultPrevented).toBe(false);
    expect(press(field(), "ArrowUp").defaultPrevented).toBe(false);
    expect(core.intents).toEqual([]);
    act(() => {
      field().dispatchEvent(new CompositionEvent("compositionend", { bubbles: true }));
    });
    expect(press(field(), "Enter").defaultPrevented).toBe(true);
    expect(core.ops()).toEqual(["entry.submit"]);
  });

  it("hands the text, the history, every target session and the keep choice to entry.submit", () => {
    const { core, field } = mount({ history: "shared", sessions: ["s1", "s3"], keepInput: true });
    type(field(), "n\nopen door");
    press(field(), "Enter");
    expect(core.intents).toEqual([
      { op: "entry.submit", history: "shared", sessions: ["s1", "s3"], text: "n\nopen door", keepInput: true },
    ]);
  });

  it.each([
    // keep answered, box text afterwards, selection afterwards
    [false, "", [0, 0]],
    [true, "kill rat", [0, 8]],
  ] as const)("keep %s: the box then holds %j, selected %j", (keep, text, selected) => {
    const { answer, field } = mount({ keepInput: true });
    answer("entry.submit", () => ({ action: "sent", keep }));
    type(field(), "kill rat");
    press(field(), "Enter");
    expect(field().value).toBe(text);
    expect(selection(field())).toEqual(selected);
  });

  it("selects the kept text again when the same command is sent twice", () => {
    const { answer, field } = mount({ keepInput: true });
    answer("entry.submit", () => ({ action: "sent", keep: true }));
    type(field(), "kill rat");
    press(field(), "Enter");
    field().setSelectionRange(8, 8);
    press(field(), "Enter");
    expect(selection(field())).toEqual([0, 8]);
  });

  it.each([
    ["reconnect", 1],
    ["sent", 0],
  ] as const)("the answer %s reconnects %i time(s)", (action, count) => {
    const { answer, field, reconnects } = mount();
    answer("entry.submit", () => ({ action, keep: false }));
    press(field(), "Enter");
    expect(reconnects()).toBe(count);
  });

  it("keeps the text and shows the message when entry.submit fails", () => {
    const { core, field, failures } = mount();
    core.failOp = { op: "entry.submit", message: "No such session." };
    type(field(), "look");
    press(field(), "Enter");
    expect(failures).toEqual(["No such session."]);
    expect(field().value).toBe("look");
  });
});

describe("command box: Up and Down", () => {
  it.each([
    // text, caret, key, modifiers, where the key goes
    ["look", 4, "ArrowUp", {}, "history"],
    ["look", 0, "ArrowDown", {}, "history"],
    ["", 0, "ArrowUp", {}, "history"],
    ["north\nsouth", 8, "ArrowUp", {}, "caret"],
    ["north\nsouth", 3, "ArrowUp", {}, "history"],
    ["north\nsouth", 3, "ArrowDown", {}, "caret"],
    ["north\nsouth", 8, "ArrowDown", {}, "history"],
    ["north\n", 6, "ArrowUp", {}, "caret"],
    ["\nnorth", 0, "ArrowUp", {}, "history"],
    ["look", 4, "ArrowUp", { shiftKey: true }, "browser"],
    ["look", 4, "ArrowDown", { altKey: true }, "browser"],
  ] as const)("%j with the caret at %i: %s%j goes to the %s", (text, caret, key, init, target) => {
    const { core, field } = mount();
    type(field(), text, caret);
    const ev = press(field(), key, init);
    expect(ev.defaultPrevented).toBe(target === "history");
    expect(core.intents).toEqual(
      target === "history"
        ? [
            {
              op: "history.browse",
              history: "h1",
              direction: key === "ArrowUp" ? "older" : "newer",
              boxText: text,
              keptSelected: false,
            },
          ]
        : [],
    );
  });

  it("shows the entry the history gives with the caret at its end, and leaves the box alone without one", () => {
    const { answer, field } = mount();
    answer("history.browse", (doc) => ({ text: doc.op === "history.browse" && doc.direction === "older" ? "look at rat" : null }));
    type(field(), "lo", 1);
    press(field(), "ArrowUp");
    expect(field().value).toBe("look at rat");
    expect(selection(field())).toEqual([11, 11]);
    press(field(), "ArrowDown");
    expect(field().value).toBe("look at rat");
  });

  it("ends browsing at the first edit, and before sending", () => {
    const { core, answer, field } = mount();
    answer("history.browse", () => ({ text: "look" }));
    press(field(), "ArrowUp");
    type(field(), "look ");
    type(field(), "look a");
    expect(core.ops()).toEqual(["history.browse", "history.endBrowse"]);

    core.intents.length = 0;
    press(field(), "ArrowUp");
    press(field(), "Enter");
    expect(core.ops()).toEqual(["history.browse", "history.endBrowse", "entry.submit"]);
  });
});

describe("command box: the kept command", () => {
  function kept() {
    const box = mount({ keepInput: true });
    box.answer("entry.submit", () => ({ action: "sent", keep: true }));
    type(box.field(), "cast 'heal'");
    press(box.field(), "Enter");
    box.core.intents.length = 0;
    return box;
  }

  it.each([
    ["left as it is", true, () => {}],
    ["with the caret moved", false, (el: Field) => el.setSelectionRange(2, 2)],
    ["after an edit", false, (el: Field) => type(el, "cast 'heal' me")],
  ] as const)("Up on the kept text %s browses with keptSelected %s", (_name, keptSelected, change) => {
    const { core, field } = kept();
    change(field());
    press(field(), "ArrowUp");
    expect(core.intents).toEqual([{ op: "history.browse", history: "h1", direction: "older", boxText: field().value, keptSelected }]);
  });

  it("Left on the kept, selected text puts the caret before its last character", () => {
    const { field } = kept();
    const ev = press(field(), "ArrowLeft");
    expect(ev.defaultPrevented).toBe(true);
    expect(selection(field())).toEqual([10, 10]);
    expect(press(field(), "ArrowLeft").defaultPrevented).toBe(false);
  });

  it("Left keeps a last character made of two code units whole", () => {
    const { answer, field } = mount({ keepInput: true });
    answer("entry.submit", () => ({ action: "sent", keep: true }));
    type(field(), "say hi 🙂");
    press(field(), "Enter");
    press(field(), "ArrowLeft");
    expect(selection(field())).toEqual([7, 7]);
  });

  it("Left on text the player selected is the browser's", () => {
    const { field } = mount({ keepInput: true });
    type(field(), "kill rat");
    field().setSelectionRange(0, 8);
    expect(press(field(), "ArrowLeft").defaultPrevented).toBe(false);
  });
});

describe("command box: password prompt", () => {
  it("becomes a masked single-line field that sends on Enter and browses nothing", () => {
    const { core, field, show } = mount();
    show({ passwordPrompt: true });
    const masked = field() as HTMLInputElement;
    expect(masked.tagName).toBe("INPUT");
    expect(masked.type).toBe("password");
    expect(masked.placeholder).toBe("Password");
    expect(masked.getAttribute("aria-label")).toBe("Password");
    expect(masked.classList.contains("masked")).toBe(true);

    type(masked, "s3cret");
    expect(press(masked, "ArrowUp").defaultPrevented).toBe(false);
    press(masked, "Enter");
    expect(core.intents).toEqual([{ op: "entry.submit", history: "h1", sessions: ["s1"], text: "s3cret", keepInput: false }]);
    expect(masked.value).toBe("");
  });

  it("never shows what was typed at the prompt in the text area", () => {
    const { field, show } = mount();
    type(field(), "brannoc");
    show({ passwordPrompt: true });
    expect(field().value).toBe("");
    type(field(), "half a passw");
    show({ passwordPrompt: false });
    expect(field().tagName).toBe("TEXTAREA");
    expect(field().value).toBe("brannoc");
    expect(field().placeholder).toBe("Command for Brannoc");
  });

  it("keeps the keyboard when the field changes, and the handle focuses the field shown", () => {
    const { field, show, handle } = mount();
    act(() => handle.current!.focus());
    expect(document.activeElement).toBe(field());
    show({ passwordPrompt: true });
    expect(document.activeElement).toBe(field());
    expect(field().tagName).toBe("INPUT");
    show({ passwordPrompt: false });
    expect(document.activeElement).toBe(field());

    act(() => field().blur());
    show({ passwordPrompt: true });
    expect(document.activeElement).not.toBe(field());
    act(() => handle.current!.focus());
    expect(document.activeElement).toBe(field());
  });
});

describe("command box: Recent commands", () => {
  const RECENT = ["kill rat", "cast 'heal'", "look"];

  function opened(entries = RECENT, how: "click" | "ArrowUp" | "ArrowDown" = "click") {
    const box = mount({ historyButton: true });
    box.answer("history.recent", () => ({ entries }));
    if (how === "click") act(() => box.button()!.click());
    else press(box.button()!, how);
    return box;
  }

  it("is shown only with the button preference", () => {
    expect(mount().button()).toBeNull();
    const { button } = mount({ historyButton: true });
    expect(button()!.textContent).toBe("Recent commands");
    expect(button()!.getAttribute("aria-haspopup")).toBe("menu");
    expect(button()!.getAttribute("aria-expanded")).toBe("false");
  });

  it("lists the recent entries oldest first with the newest focused", () => {
    const { core, button, menu, items } = opened();
    expect(core.intents).toEqual([{ op: "history.recent", history: "h1" }]);
    expect(button()!.getAttribute("aria-expanded")).toBe("true");
    expect(button()!.getAttribute("aria-controls")).toBe(menu()!.id);
    expect(menu()!.getAttribute("aria-labelledby")).toBe(button()!.id);
    expect(items().map((i) => i.textContent)).toEqual(RECENT);
    expect(document.activeElement).toBe(items()[2]);
  });

  it.each([
    ["ArrowDown", 0],
    ["ArrowUp", 2],
  ] as const)("%s on the button opens the menu at item %i", (key, index) => {
    const { items } = opened(RECENT, key);
    expect(document.activeElement).toBe(items()[index]);
  });

  it("moves through the items with the arrow keys, Home and End, wrapping at the ends", () => {
    const { menu, items } = opened();
    const focusedIndex = () => items().indexOf(document.activeElement as HTMLElement);
    const steps: [string, number][] = [
      ["ArrowDown", 0],
      ["ArrowDown", 1],
      ["ArrowUp", 0],
      ["ArrowUp", 2],
      ["Home", 0],
      ["End", 2],
    ];
    for (const [key, index] of steps) {
      expect(press(menu()!, key).defaultPrevented).toBe(true);
      expect([key, focusedIndex()]).toEqual([key, index]);
    }
  });

  type Opened = ReturnType<typeof opened>;
  it.each([
    ["Enter", (box: Opened) => (press(box.menu()!, "ArrowUp"), press(box.menu()!, "Enter"))],
    ["Space", (box: Opened) => (press(box.menu()!, "ArrowUp"), press(box.menu()!, " "))],
    ["a click", (box: Opened) => act(() => box.items()[1]!.click())],
  ] as const)("choosing with %s puts the entry in the box with the caret at its end", (_name, choose) => {
    const box = opened();
    choose(box);
    expect(box.menu()).toBeNull();
    expect(box.button()!.getAttribute("aria-expanded")).toBe("false");
    expect(box.field().value).toBe("cast 'heal'");
    expect(selection(box.field())).toEqual([11, 11]);
    expect(document.activeElement).toBe(box.field());
  });

  it("Escape closes the menu, gives the keyboard back to the button and leaves the box alone", () => {
    const { menu, button, field, answer } = mount({ historyButton: true });
    answer("history.recent", () => ({ entries: RECENT }));
    type(field(), "kic");
    act(() => button()!.click());
    press(menu()!, "Escape");
    expect(menu()).toBeNull();
    expect(document.activeElement).toBe(button());
    expect(field().value).toBe("kic");
  });

  it("says so when there are no commands yet, and that item does nothing", () => {
    const { menu, items, field } = opened([]);
    expect(items().map((i) => [i.textContent, i.getAttribute("aria-disabled")])).toEqual([["No commands yet", "true"]]);
    expect(document.activeElement).toBe(items()[0]);
    press(menu()!, "Enter");
    expect(menu()).not.toBeNull();
    expect(field().value).toBe("");
  });

  it("closes on a press outside it and on a second click of the button", () => {
    const { menu, button } = opened();
    act(() => {
      document.body.dispatchEvent(new PointerEvent("pointerdown", { bubbles: true }));
    });
    expect(menu()).toBeNull();
    act(() => button()!.click());
    expect(menu()).not.toBeNull();
    act(() => button()!.click());
    expect(menu()).toBeNull();
  });

  it("ends history browsing when an entry is chosen", () => {
    const box = mount({ historyButton: true });
    box.answer("history.browse", () => ({ text: "look" }));
    box.answer("history.recent", () => ({ entries: RECENT }));
    press(box.field(), "ArrowUp");
    act(() => box.button()!.click());
    press(box.menu()!, "Enter");
    expect(box.core.ops()).toEqual(["history.browse", "history.recent", "history.endBrowse"]);
    expect(box.field().value).toBe("look");
  });

  it("is unavailable at a password prompt", () => {
    const { button, show } = mount({ historyButton: true, passwordPrompt: true });
    expect(button()!.disabled).toBe(true);
    show({ passwordPrompt: false });
    expect(button()!.disabled).toBe(false);
  });
});
