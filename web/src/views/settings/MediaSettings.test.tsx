// The "Music & sounds" section on the real core: what it shows of the master's and the
// selected window's media settings, and the game commands it sends through their sessions.

import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { MainWindowStore } from "../main-window";
import { SessionStore } from "../session";
import { readAtOnce } from "../testing";
import { mountRealApp } from "../testing/realApp";
import { createRealCore, type RealCore } from "../testing/realCore";
import { SettingsStore } from "./settingsStore";
import { SettingsWindow } from "./SettingsWindow";

const MEDIA = {
  music: true,
  sounds: true,
  musicVolume: 60,
  soundVolume: 80,
  alerts: { level: true, fade: true, lowhp: true, hit: false },
};

let root: HTMLElement;
beforeEach(() => {
  root = document.createElement("div");
  document.body.appendChild(root);
});
afterEach(() => {
  act(() => render(null, root));
  root.remove();
});

async function start() {
  const rc: RealCore = await createRealCore();
  const store = new SessionStore(rc.bus, rc.core, readAtOnce);
  const settings = new SettingsStore(rc.core, rc.bus);
  const main = new MainWindowStore(rc.bus);
  const show = () =>
    act(() =>
      render(
        <SettingsWindow
          core={rc.core}
          settings={settings}
          version="1"
          onClose={() => {}}
          attempt={(a) => a()}
          windows={main.windows}
          store={store}
          section="audio"
        />,
        root,
      ),
    );
  /** A connected character window reporting a name (and media settings, when given); its id. */
  const add = (name: string, media?: object) => {
    const { id } = rc.intent({ op: "main.add" }) as { id: string };
    const engine = rc.latestEngine().open().event("Char.Status", { name, class: "Warrior", level: 5 });
    if (media) engine.event("KestrelMoor.Media.Settings", media);
    return id;
  };
  const section = () => root.querySelector<HTMLElement>("[data-testid=media-settings]")!;
  const button = (text: string, within: ParentNode = section()) =>
    [...within.querySelectorAll("button")].find((b) => b.textContent === text)!;
  const control = (text: string, within: ParentNode = section()) =>
    [...within.querySelectorAll("label")]
      .find((l) => l.textContent!.startsWith(text))!
      .querySelector<HTMLInputElement & HTMLSelectElement>("input, select")!;
  const fire = (el: HTMLElement, type: string) => act(() => void el.dispatchEvent(new Event(type, { bubbles: true })));
  return { rc, show, add, section, button, control, fire };
}

describe("music & sounds settings", () => {
  it("say how to get them while no window reports media settings", async () => {
    const { show, add, section } = await start();
    add("Brannoc");
    show();
    expect(section().querySelector("legend")!.textContent).toBe("Music & sounds");
    expect([...section().querySelectorAll("p")].map((p) => p.textContent)).toEqual([
      "Connect your master character to a game that supports MUSIC to change the soundtrack.",
      "Connect a character to a game that supports SOUNDS to change their alerts.",
    ]);
  });

  it("send the music commands through the master window as single raw lines", async () => {
    const { rc, show, add, button, control, fire } = await start();
    add("Brannoc", MEDIA);
    const other = add("Wren", { ...MEDIA, music: false });
    rc.intent({ op: "main.focus", window: other });
    show();
    const music = root.querySelector<HTMLElement>("[data-testid=music-settings]")!;
    expect(music.querySelector("h3")!.textContent).toBe("Music · Brannoc (master)");
    expect(control("Play game music", music).checked).toBe(true);

    act(() => control("Play game music", music).click());
    const volume = control("Music volume", music);
    expect(music.querySelector("output")!.textContent).toBe("60%");
    volume.value = "60";
    fire(volume, "change");
    volume.value = "35";
    fire(volume, "input");
    expect(music.querySelector("output")!.textContent).toBe("35%");
    fire(volume, "change");
    const tracks = control("Preview track", music);
    expect([...tracks.options].map((o) => o.textContent)).toEqual(Array.from({ length: 25 }, (_, i) => String(i + 1).padStart(2, "0")));
    tracks.value = "07";
    fire(tracks, "change");
    act(() => button("Play sample", music).click());
    act(() => button("List tracks in game", music).click());
    expect(rc.engine(0).inputs()).toEqual(["music off", "music volume 35", "music test 07", "music list"]);
    expect(rc.engine(1).inputs()).toEqual([]);
  });

  it("show the track titles the game listed instead of offering to list them", async () => {
    const { show, add, control, section } = await start();
    const titles = Array.from({ length: 25 }, (_, i) => `Track ${i + 1}`);
    add("Brannoc", { ...MEDIA, tracks: titles });
    show();
    expect([...control("Preview track").options].slice(0, 2).map((o) => o.textContent)).toEqual(["01 · Track 1", "02 · Track 2"]);
    expect([...section().querySelectorAll("button")].map((b) => b.textContent)).not.toContain("List tracks in game");
  });

  it("send the sound commands through the selected window, one line per alert kind", async () => {
    const { rc, show, add, button, control, fire } = await start();
    add("Brannoc");
    const wren = add("Wren", MEDIA);
    rc.intent({ op: "main.focus", window: wren });
    show();
    const sounds = root.querySelector<HTMLElement>("[data-testid=sound-settings]")!;
    expect(sounds.querySelector("h3")!.textContent).toBe("Game sounds · Wren");
    expect([...sounds.querySelectorAll("[data-alert] label")].map((l) => [l.textContent, l.querySelector("input")!.checked])).toEqual([
      ["Level gained", true],
      ["Spell fading", true],
      ["Low health", true],
      ["Successful hit", false],
    ]);
    act(() => control("Play game sounds", sounds).click());
    const volume = control("Sound volume", sounds);
    volume.value = "20";
    fire(volume, "input");
    fire(volume, "blur");
    act(() => control("Successful hit", sounds).click());
    act(() => button("Preview", sounds.querySelector("[data-alert=lowhp]")!).click());
    expect(rc.engine(1).inputs()).toEqual(["sounds off", "sounds volume 20", "sounds hit on", "sounds test lowhp"]);
    expect(rc.engine(0).inputs()).toEqual([]);
  });

  it("send nothing at a password prompt", async () => {
    const { rc, show, add, button } = await start();
    add("Brannoc", MEDIA);
    rc.latestEngine().prompt("Password: ", true);
    show();
    const sample = button("Play sample");
    expect(sample.disabled).toBe(true);
    act(() => sample.click());
    expect(rc.engine(0).inputs()).toEqual([]);
  });

  it("are part of the Settings window the main window opens", async () => {
    const rc = await createRealCore();
    const app = mountRealApp(root, rc);
    rc.intent({ op: "main.add" });
    rc.latestEngine()
      .open()
      .event("Char.Status", { name: "Brannoc", class: "Warrior", level: 5 })
      .event("KestrelMoor.Media.Settings", MEDIA);
    act(() => app.button("Settings")!.click());
    act(() => app.$("settings-tab-audio")!.click());
    expect(app.$("music-settings")!.querySelector("h3")!.textContent).toBe("Music · Brannoc (master)");
    expect(app.$("sound-settings")!.querySelector("h3")!.textContent).toBe("Game sounds · Brannoc");
  });
});
