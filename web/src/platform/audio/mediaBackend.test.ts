import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createElementBackend, type VoiceEvents } from "./mediaBackend";

let container: HTMLElement;
let play: ReturnType<typeof vi.fn>;

beforeEach(() => {
  vi.useFakeTimers();
  container = document.createElement("div");
  document.body.appendChild(container);
  play = vi.fn(() => Promise.resolve());
  vi.spyOn(HTMLMediaElement.prototype, "play").mockImplementation(play as () => Promise<void>);
  vi.spyOn(HTMLMediaElement.prototype, "pause").mockImplementation(() => {});
});

afterEach(() => {
  vi.restoreAllMocks();
  vi.useRealTimers();
  container.remove();
});

function recorder() {
  const seen: string[] = [];
  const events: VoiceEvents = {
    started: () => seen.push("started"),
    ended: () => seen.push("ended"),
    failed: (needsGesture) => seen.push(needsGesture ? "failed: gesture" : "failed"),
  };
  return { seen, events };
}

const element = () => container.querySelector("audio")!;

describe("audio element backend", () => {
  it("plays the url silently in a hidden element, looping when asked, and reports the start", async () => {
    const { seen, events } = recorder();
    createElementBackend(() => container).create({ url: "http://127.0.0.1:4401/media/01-a.mp3", loop: true, finish: 0 }, events);
    const audio = element();
    expect([audio.src, audio.loop, audio.volume, audio.hidden]).toEqual(["http://127.0.0.1:4401/media/01-a.mp3", true, 0, true]);
    await vi.waitFor(() => expect(seen).toEqual(["started"]));
  });

  it("ramps the volume linearly in 20 ms steps and sets it at once for no time", async () => {
    const { events } = recorder();
    const voice = createElementBackend(() => container).create({ url: "http://x/a.wav", loop: false, finish: 0 }, events)!;
    const audio = element();
    voice.ramp(0.8, 100);
    const levels: number[] = [];
    for (let i = 0; i < 5; i++) {
      vi.advanceTimersByTime(20);
      levels.push(Math.round(audio.volume * 100) / 100);
    }
    expect(levels).toEqual([0.16, 0.32, 0.48, 0.64, 0.8]);
    voice.ramp(0.3, 0);
    expect(audio.volume).toBe(0.3);
  });

  it.each([
    [{ name: "NotAllowedError" }, "failed: gesture"],
    [{ name: "NotSupportedError" }, "failed"],
  ])("reports a refused start %j as %s and lets the element go", async (error, outcome) => {
    play.mockImplementation(() => Promise.reject(error));
    const { seen, events } = recorder();
    createElementBackend(() => container).create({ url: "http://x/a.wav", loop: false, finish: 0 }, events);
    await vi.waitFor(() => expect(seen).toEqual([outcome]));
    expect(element()).toBeNull();
  });

  it("ends once playback passes the finish time, and a stopped voice reports nothing", () => {
    const { seen, events } = recorder();
    const backend = createElementBackend(() => container);
    backend.create({ url: "http://x/a.mp3", loop: true, finish: 1500 }, events);
    const audio = element();
    Object.defineProperty(audio, "currentTime", { value: 1.6, configurable: true });
    audio.dispatchEvent(new Event("timeupdate"));
    expect(seen).toContain("ended");
    expect(element()).toBeNull();

    const quiet = recorder();
    const voice = backend.create({ url: "http://x/b.wav", loop: false, finish: 0 }, quiet.events)!;
    const second = element();
    voice.stop();
    second.dispatchEvent(new Event("error"));
    expect(quiet.seen.filter((s) => s !== "started")).toEqual([]);
    expect(element()).toBeNull();
  });
});
