import { describe, expect, it } from "vitest";
import { createAlertTones, type ToneContext } from "./alertTones";

type Call = [string, ...number[]];

/** An AudioContext that records each oscillator: its frequency, start, stop and gain automation. */
function fakeContext(state: AudioContextState = "running", currentTime = 10) {
  const oscillators: Array<{ type?: string; frequency: number; start?: number; stop?: number; gain: Call[] }> = [];
  let resumed = 0;
  const context = {
    currentTime,
    state,
    destination: {} as AudioDestinationNode,
    resume: () => {
      resumed += 1;
      return Promise.resolve();
    },
    createGain() {
      const calls: Call[] = [];
      const node = {
        calls,
        gain: {
          setValueAtTime: (v: number, t: number) => calls.push(["set", v, t]),
          linearRampToValueAtTime: (v: number, t: number) => calls.push(["linear", v, t]),
          exponentialRampToValueAtTime: (v: number, t: number) => calls.push(["exponential", v, t]),
        },
        connect: () => {},
      };
      return node as unknown as GainNode;
    },
    createOscillator() {
      const record: (typeof oscillators)[number] = { frequency: 0, gain: [] };
      oscillators.push(record);
      const node = {
        set type(t: string) {
          record.type = t;
        },
        frequency: { setValueAtTime: (f: number) => (record.frequency = f) },
        connect: (gain: { calls: Call[] }) => {
          record.gain = gain.calls;
          return gain;
        },
        start: (t: number) => (record.start = t),
        stop: (t: number) => (record.stop = t),
      };
      return node as unknown as OscillatorNode;
    },
  };
  return { context: context as unknown as ToneContext, oscillators, resumed: () => resumed };
}

const round = (calls: Call[]) => calls.map(([name, ...values]) => [name, ...values.map((v) => Math.round(v * 100000) / 100000)]);

describe("alert tones", () => {
  it.each([
    ["ding", [880, 1320], [0, 0.08]],
    ["hit", [196, 392], [0, 0.012]],
    ["chime", [523, 659, 784], [0, 0.14, 0.28]],
    ["forge", [392, 784, 1175], [0, 0.18, 0.38]],
    ["urgent", [880, 880, 880, 880], [0, 0.18, 0.36, 0.54]],
    ["alarm", [660, 440, 660, 440, 660, 440], [0, 0.1, 0.22, 0.32, 0.44, 0.54]],
    ["anything else", [660, 440, 660, 440, 660, 440], [0, 0.1, 0.22, 0.32, 0.44, 0.54]],
  ])("%s plays its sine tones at their offsets", (kind, frequencies, offsets) => {
    const fake = fakeContext();
    createAlertTones(() => fake.context).play(kind, 100);
    expect(fake.oscillators.map((o) => o.frequency)).toEqual(frequencies);
    expect(fake.oscillators.map((o) => Math.round(((o.start ?? 0) - 10) * 1000) / 1000)).toEqual(offsets);
    expect(fake.oscillators.every((o) => o.type === "sine")).toBe(true);
  });

  it("rises to the peak times the volume in 10 ms, falls exponentially at the length and stops 20 ms later", () => {
    const fake = fakeContext();
    createAlertTones(() => fake.context).play("ding", 50);
    const [first, second] = fake.oscillators;
    expect(round(first.gain)).toEqual([
      ["set", 0, 10],
      ["linear", 0.125, 10.01],
      ["exponential", 0.001, 10.35],
    ]);
    expect(first.stop).toBeCloseTo(10.37, 6);
    expect(round(second.gain)).toEqual([
      ["set", 0, 10.08],
      ["linear", 0.09, 10.09],
      ["exponential", 0.001, 10.48],
    ]);
    expect(second.stop).toBeCloseTo(10.5, 6);
  });

  it("falls to the peak instead when the peak is below 0.001", () => {
    const fake = fakeContext();
    createAlertTones(() => fake.context).play("hit", 1);
    // 0.045 × 0.01: the second tone's peak is lower than 0.001.
    expect(round(fake.oscillators[1].gain)[2]).toEqual(["exponential", 0.00045, 10.057]);
  });

  it.each([
    [0, 0],
    [-20, 0],
    [250, 0.25],
    ["loud", 0.25],
    [undefined, 0.25],
  ])("volume %s plays ding at a peak of %s", (volume, peak) => {
    const fake = fakeContext();
    createAlertTones(() => fake.context).play("ding", volume);
    if (peak === 0) expect(fake.oscillators).toEqual([]);
    else expect(fake.oscillators[0].gain[1][1]).toBeCloseTo(peak, 6);
  });

  it("creates one output on first use, resumes it while suspended, and makes none at volume 0", () => {
    const fake = fakeContext("suspended");
    let made = 0;
    const tones = createAlertTones(() => {
      made += 1;
      return fake.context;
    });
    tones.play("ding", 0);
    expect(made).toBe(0);
    tones.unlock();
    tones.play("urgent", 100);
    tones.play("chime", 100);
    expect(made).toBe(1);
    expect(fake.resumed()).toBe(3);
  });

  it("stays silent when audio cannot be made", () => {
    const tones = createAlertTones(() => {
      throw new Error("no audio");
    });
    expect(() => tones.play("ding", 100)).not.toThrow();
  });
});
