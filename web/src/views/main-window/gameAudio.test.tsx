// The main window's sound on the real core: which sessions the media player follows as the
// master and the selected window change, the alert volume, and the core's alert tones.

import { afterEach, describe, expect, it } from "vitest";
import { mediaBase } from "../../../../config/app.json";
import type { BackendVoice, MediaBackend, VoiceEvents, VoiceSource } from "../../platform/audio/mediaBackend";
import { SessionStore } from "../session";
import { SettingsStore } from "../settings";
import { readAtOnce } from "../testing";
import { createRealCore, type RealCore } from "../testing/realCore";
import { type GameAudio, startGameAudio } from "./gameAudio";
import { MainWindowStore } from "./mainWindowStore";

interface Voice extends BackendVoice {
  url: string;
  events: VoiceEvents;
  stopped: boolean;
  level: number;
}

function fakeBackend() {
  const voices: Voice[] = [];
  const backend: MediaBackend = {
    create(source: VoiceSource, events: VoiceEvents) {
      const voice: Voice = {
        url: source.url,
        events,
        stopped: false,
        level: 0,
        ramp(gain) {
          voice.level = gain;
        },
        stop() {
          voice.stopped = true;
        },
      };
      voices.push(voice);
      return voice;
    },
  };
  return { backend, voices, sounding: () => voices.filter((v) => !v.stopped).map((v) => v.url.slice(mediaBase.length)) };
}

const score = (n: string, name: string) => ({
  type: "music",
  url: mediaBase,
  name: `${n}-${name}.mp3`,
  key: `km-track-${n}`,
  tag: "score",
  volume: 50,
  loops: -1,
  fadein: 0,
  fadeout: 0,
});
const sound = (kind: string) => ({ type: "sound", url: mediaBase, name: `${kind}.wav`, key: `km-${kind}`, tag: kind, volume: 100 });

let audio: GameAudio | null = null;
afterEach(() => {
  audio?.close();
  audio = null;
});

async function start() {
  const rc: RealCore = await createRealCore();
  const store = new SessionStore(rc.bus, rc.core, readAtOnce);
  const settings = new SettingsStore(rc.core, rc.bus);
  const main = new MainWindowStore(rc.bus);
  main.load(rc.core);
  const fake = fakeBackend();
  const tones: Array<[string, number]> = [];
  const target = new EventTarget() as unknown as Document;
  audio = startGameAudio({
    bus: rc.bus,
    store,
    main,
    settings,
    backend: fake.backend,
    tone: (k, v) => tones.push([k, v]),
    unlock: () => {},
    target,
  });
  /** A new character window, connected; its id. */
  const add = () => {
    const { id } = rc.intent({ op: "main.add" }) as { id: string };
    rc.latestEngine().open();
    return id;
  };
  return { rc, settings, fake, tones, add, target, audio };
}

describe("game audio of the main window", () => {
  it("plays the master's soundtrack from the configured media address and follows a new master", async () => {
    const { rc, fake, add, audio } = await start();
    const first = add();
    rc.latestEngine().event("Client.Media.Play", score("01", "moorhaven-square"));
    fake.voices.at(-1)!.events.started();
    expect(fake.sounding()).toEqual(["01-moorhaven-square.mp3"]);

    const second = add();
    rc.latestEngine().event("Client.Media.Play", score("02", "the-moor-road"));
    expect(fake.sounding()).toEqual(["01-moorhaven-square.mp3"]);
    expect(audio.following("music")).toBe(first);

    rc.intent({ op: "main.makeMaster", window: second });
    expect(audio.following("music")).toBe(second);
    // The old master's music stopped; the new master's soundtrack plays at once.
    expect(fake.sounding()).toEqual(["02-the-moor-road.mp3"]);
  });

  it("plays game sounds of the selected window only, at the alert volume", async () => {
    const { rc, settings, fake, add, audio } = await start();
    const first = add();
    const second = add();
    rc.intent({ op: "main.focus", window: first });
    expect(audio.following("sound")).toBe(first);
    rc.engine(1).event("Client.Media.Play", sound("hit"));
    expect(fake.voices).toHaveLength(0);
    rc.engine(0).event("Client.Media.Play", sound("level"));
    expect(fake.sounding()).toEqual(["level.wav"]);
    fake.voices[0].events.started();
    expect(fake.voices[0].level).toBe(1);

    rc.intent({ op: "main.focus", window: second });
    expect(fake.sounding()).toEqual([]);

    rc.intent({ op: "settings.write", document: "preferences", value: { ...settings.preferences, alertVolume: 0 } });
    rc.engine(1).event("Client.Media.Play", sound("lowhp"));
    expect(fake.voices).toHaveLength(1);
  });

  it("ignores orders for another media address", async () => {
    const { rc, fake, add } = await start();
    add();
    rc.latestEngine().event("Client.Media.Play", { ...sound("level"), url: "https://elsewhere.example/media/" });
    expect(fake.voices).toHaveLength(0);
  });

  it("plays the core's alert tones and lets a press retry music that waited for a gesture", async () => {
    const { rc, fake, tones, add, target } = await start();
    rc.bus.publish({ type: "alertTone", kind: "ding", volume: 40 });
    expect(tones).toEqual([["ding", 40]]);
    add();
    rc.latestEngine().event("Client.Media.Play", score("01", "moorhaven-square"));
    fake.voices[0].events.failed(true);
    expect(fake.sounding()).toEqual([]);
    target.dispatchEvent(new Event("pointerdown"));
    expect(fake.sounding()).toEqual(["01-moorhaven-square.mp3"]);
  });
});
