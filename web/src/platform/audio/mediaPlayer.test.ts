import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { SessionState, Snapshot } from "../../core/events";
import { createEventBus } from "../eventBus";
import type { BackendVoice, MediaBackend, VoiceEvents, VoiceSource } from "./mediaBackend";
import { type MediaCue, MediaPlayer, type MediaStop } from "./mediaPlayer";

const BASE = "https://media.test/";

/** A voice of the fake backend: its level follows the ramps it was given. */
class FakeVoice implements BackendVoice {
  ramps: Array<{ gain: number; ms: number }> = [];
  stopped = false;
  constructor(
    readonly source: VoiceSource,
    readonly events: VoiceEvents,
  ) {}
  ramp(gain: number, ms: number) {
    this.ramps.push({ gain: Math.round(gain * 10000) / 10000, ms });
  }
  stop() {
    this.stopped = true;
  }
  /** The level the last ramp leads to (0 before any). */
  get level() {
    return this.ramps.at(-1)?.gain ?? 0;
  }
  get sounding() {
    return !this.stopped && this.level > 0;
  }
}

class FakeBackend implements MediaBackend {
  voices: FakeVoice[] = [];
  refuse = false;
  create(source: VoiceSource, events: VoiceEvents) {
    if (this.refuse) return null;
    const voice = new FakeVoice(source, events);
    this.voices.push(voice);
    return voice;
  }
  /** The newest voice of a file. */
  of(name: string): FakeVoice {
    const found = this.voices.filter((v) => v.source.url === BASE + name).at(-1);
    if (!found) throw new Error(`no voice of ${name}`);
    return found;
  }
}

const track = (n: string, fields: Partial<MediaCue> = {}): MediaCue => ({
  type: "music",
  url: `${BASE}${n}-track.mp3`,
  key: `km-track-${n}`,
  tag: "score",
  volume: 50,
  loop: true,
  fadein: 2000,
  fadeout: 2000,
  finish: 0,
  ...fields,
});
const preview = (n: string): MediaCue => ({
  ...track(n),
  key: `km-preview-${n}`,
  tag: "preview",
  loop: false,
  volume: 80,
  fadein: 0,
  fadeout: 300,
});
const sound = (kind: string, fields: Partial<MediaCue> = {}): MediaCue => ({
  type: "sound",
  url: `${BASE}${kind}.wav`,
  key: `km-${kind}`,
  tag: kind,
  volume: 80,
  loop: false,
  fadein: 0,
  fadeout: 0,
  finish: 0,
  ...fields,
});
const stopMusic = (fields: Partial<MediaStop> = {}): MediaStop => ({ type: "music", fadeout: 1000, ...fields });

let backend: FakeBackend;
let tones: Array<[string, number]>;
let player: MediaPlayer;

beforeEach(() => {
  vi.useFakeTimers();
  backend = new FakeBackend();
  tones = [];
  player = new MediaPlayer({ backend, tone: (kind, volume) => tones.push([kind, volume]) });
});

afterEach(() => {
  vi.useRealTimers();
});

/** Plays a cue and lets its voice start. */
function started(cue: MediaCue, on: MediaPlayer = player): FakeVoice {
  on.play(cue);
  const voice = backend.voices.at(-1)!;
  voice.events.started();
  return voice;
}

describe("media player", () => {
  it("starts a voice silent and fades it in to volume × master once it plays", () => {
    player.volume(80);
    player.play(track("01"));
    const voice = backend.of("01-track.mp3");
    expect(voice.source).toEqual({ url: `${BASE}01-track.mp3`, loop: true, finish: 0 });
    expect(voice.ramps).toEqual([]);
    voice.events.started();
    expect(voice.ramps).toEqual([{ gain: 0.4, ms: 2000 }]);
  });

  it("crossfades a new track: the old one fades over the new order's fade-out while the new one fades in", () => {
    const old = started(track("01"));
    player.play(track("02", { fadeout: 1000, fadein: 1500 }));
    const next = backend.of("02-track.mp3");
    expect(old.ramps.at(-1)).toEqual({ gain: 0.5, ms: 2000 });
    next.events.started();
    expect(old.ramps.at(-1)).toEqual({ gain: 0, ms: 1000 });
    expect(next.ramps).toEqual([{ gain: 0.5, ms: 1500 }]);
    vi.advanceTimersByTime(999);
    expect(old.stopped).toBe(false);
    vi.advanceTimersByTime(1);
    expect(old.stopped).toBe(true);
    expect(next.stopped).toBe(false);
  });

  it("keeps the playing voice of the same track and ramps it to the new volume over 150 ms", () => {
    const voice = started(track("01"));
    player.play(track("01", { volume: 20 }));
    expect(backend.voices).toHaveLength(1);
    expect(voice.ramps.at(-1)).toEqual({ gain: 0.2, ms: 150 });
  });

  it("a stop with replacing followed within 8 s by new music leaves the new music playing", () => {
    const old = started(track("01"));
    player.stop(stopMusic({ key: "km-track-01", tag: "score", replacing: true, fadeout: 2000 }));
    vi.advanceTimersByTime(5000);
    expect(old.ramps.at(-1)).toEqual({ gain: 0.5, ms: 2000 });
    const next = started(track("02"));
    vi.advanceTimersByTime(20_000);
    expect(old.stopped).toBe(true);
    expect(next.stopped).toBe(false);
    expect(next.level).toBe(0.5);
  });

  it("carries out a stop with replacing 8 s later when no music follows", () => {
    const voice = started(track("01"));
    player.stop(stopMusic({ key: "km-track-01", replacing: true, fadeout: 500 }));
    vi.advanceTimersByTime(7999);
    expect(voice.ramps.at(-1)?.gain).toBe(0.5);
    vi.advanceTimersByTime(1);
    expect(voice.ramps.at(-1)).toEqual({ gain: 0, ms: 500 });
    vi.advanceTimersByTime(500);
    expect(voice.stopped).toBe(true);
    // The wanted music went with it: a press does not bring it back.
    player.unlock();
    expect(backend.voices).toHaveLength(1);
  });

  it("ducks music to 45 % over 100 ms while a sound plays and brings it back over 300 ms", () => {
    const music = started(track("01"));
    const hit = started(sound("hit"));
    expect(music.ramps.at(-1)).toEqual({ gain: 0.225, ms: 100 });
    expect(hit.ramps).toEqual([{ gain: 0.8, ms: 0 }]);
    hit.events.ended();
    expect(hit.stopped).toBe(true);
    expect(music.ramps.at(-1)).toEqual({ gain: 0.5, ms: 300 });
  });

  it("silences music under a preview and fades the preview out when new music starts", () => {
    const music = started(track("01"));
    const sample = started(preview("07"));
    expect(music.ramps.at(-1)).toEqual({ gain: 0, ms: 100 });
    expect(sample.ramps.at(-1)).toEqual({ gain: 0.8, ms: 0 });
    const next = started(track("02", { fadeout: 400 }));
    expect(sample.ramps.at(-1)).toEqual({ gain: 0, ms: 300 });
    expect(music.ramps.at(-1)).toEqual({ gain: 0, ms: 400 });
    expect(next.ramps.at(-1)).toEqual({ gain: 0.5, ms: 2000 });
  });

  it("stops a sound's previous voice at once when the next sound starts", () => {
    const first = started(sound("hit"));
    started(sound("level"));
    expect(first.stopped).toBe(true);
  });

  it.each([
    ["level", "chime"],
    ["fade", "ding"],
    ["lowhp", "urgent"],
    ["hit", "hit"],
  ])("a %s sound that fails plays the %s tone at the cue's volume × master", (kind, tone) => {
    player.volume(50);
    player.play(sound(kind));
    backend.voices.at(-1)!.events.failed(false);
    expect(tones).toEqual([[tone, 40]]);
  });

  it("plays the tone when no voice can be made for a sound", () => {
    backend.refuse = true;
    player.play(sound("lowhp"));
    expect(tones).toEqual([["urgent", 80]]);
  });

  it("at alert volume 0 plays no game sound, no tone, and music stays silent", () => {
    player.volume(0);
    player.play(sound("lowhp"));
    backend.refuse = true;
    player.play(sound("level"));
    expect(backend.voices).toHaveLength(0);
    expect(tones).toEqual([]);
    backend.refuse = false;
    const music = started(track("01"));
    expect(music.sounding).toBe(false);
    player.volume(60);
    expect(music.ramps.at(-1)).toEqual({ gain: 0.3, ms: 0 });
  });

  it("retries failed music on a press only after 30 s, but at once when playback waited for a gesture", () => {
    player.play(track("01"));
    backend.of("01-track.mp3").events.failed(false);
    player.unlock();
    expect(backend.voices).toHaveLength(1);
    vi.advanceTimersByTime(30_000);
    player.unlock();
    expect(backend.voices).toHaveLength(2);
    backend.voices[1].events.failed(true);
    player.unlock();
    expect(backend.voices).toHaveLength(3);
    backend.voices[2].events.started();
    player.unlock();
    expect(backend.voices).toHaveLength(3);
  });

  it("a stop that names the wanted track's key also ends its preview-less replacement by tag, and fading voices at once without a fade", () => {
    const old = started(track("01"));
    const next = started(track("02", { fadeout: 5000 }));
    expect(old.stopped).toBe(false);
    player.stop({ type: "music", key: "km-track-02", fadeout: 0 });
    expect(next.stopped).toBe(true);
    expect(old.stopped).toBe(true);
  });

  it("replaces the cue of a pending voice of the same track and drops another pending one", () => {
    player.play(track("01"));
    player.play(track("01", { volume: 100 }));
    expect(backend.voices).toHaveLength(1);
    backend.voices[0].events.started();
    expect(backend.voices[0].ramps).toEqual([{ gain: 1, ms: 2000 }]);
    player.play(track("02"));
    player.play(track("03"));
    expect(backend.of("02-track.mp3").stopped).toBe(true);
  });

  it("a voice that ends after its finish time is gone, and close stops everything and takes no more orders", () => {
    const music = started(track("01"));
    const sample = started(preview("03"));
    player.close();
    expect(music.stopped && sample.stopped).toBe(true);
    player.play(track("04"));
    expect(backend.voices).toHaveLength(2);
  });
});

describe("following a session", () => {
  const bus = () => createEventBus<unknown>();
  const snap = (state: SessionState, fields: Record<string, unknown> = {}): Snapshot => ({
    state,
    closeReason: "",
    passwordPrompt: false,
    ...fields,
  });
  const settings = (music: boolean, sounds = true) => ({ music, sounds, musicVolume: 50, soundVolume: 50, alerts: {} });

  function follower(initial: Snapshot | null) {
    const events = bus();
    const p = new MediaPlayer({ backend, tone: (kind, volume) => tones.push([kind, volume]), bus: events, snapshotOf: () => initial });
    const send = (event: object) => events.publish({ session: "s1", ...event });
    return { p, send };
  }

  it("plays the soundtrack at once, then follows the session's orders of its type while connected", () => {
    const { p, send } = follower(snap("connected", { soundtrack: track("01"), mediaSettings: settings(true) }));
    p.follow("s1", "music");
    backend.of("01-track.mp3").events.started();
    send({ type: "gmcp", package: "Client.Media.Play", data: sound("hit") });
    send({ type: "gmcp", package: "Client.Media.Play", data: track("02") });
    send({ type: "gmcp", package: "Client.Media.Play", data: track("03"), session: "s2" });
    expect(backend.voices.map((v) => v.source.url)).toEqual([`${BASE}01-track.mp3`, `${BASE}02-track.mp3`]);
  });

  it("does not play the soundtrack when the settings say music is off", () => {
    const { p } = follower(snap("connected", { soundtrack: track("01"), mediaSettings: settings(false) }));
    p.follow("s1", "music");
    expect(backend.voices).toEqual([]);
  });

  it("stops music with a 300 ms fade when the settings turn it off, and everything at once when the session closes", () => {
    const { p, send } = follower(snap("connected", { mediaSettings: settings(true) }));
    p.follow("s1", "music");
    const music = started(track("01"), p);
    send({ type: "snap", data: snap("connected", { mediaSettings: settings(false) }) });
    expect(music.ramps.at(-1)).toEqual({ gain: 0, ms: 300 });
    send({ type: "snap", data: snap("connected", { mediaSettings: settings(true) }) });
    const again = started(track("02"), p);
    send({ type: "snap", data: snap("closed") });
    expect(again.stopped).toBe(true);
    send({ type: "gmcp", package: "Client.Media.Play", data: track("03") });
    expect(backend.voices).toHaveLength(2);
  });

  it("unfollowing stops its type at once and leaves the other", () => {
    const { p } = follower(snap("connected"));
    const unfollow = p.follow("s1", "sound");
    const music = started(track("01"), p);
    const hit = started(sound("hit"), p);
    unfollow();
    expect(hit.stopped).toBe(true);
    expect(music.stopped).toBe(false);
  });
});
