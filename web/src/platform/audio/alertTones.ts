// The client's own alert tones: short sequences of sine tones made with Web Audio on one
// shared output. The web view lets sound out only after a user gesture, so the main window
// also creates and resumes the output on the first pointer or key press (unlockAudio).

/** One tone: start offset and length in seconds, frequency in hertz, peak level. */
export interface Tone {
  start: number;
  frequency: number;
  length: number;
  peak: number;
}

const tone = (start: number, frequency: number, length: number, peak: number): Tone => ({ start, frequency, length, peak });

const ALARM: readonly Tone[] = [0, 1, 2].flatMap((k) => [tone(0.22 * k, 660, 0.16, 0.3), tone(0.22 * k + 0.1, 440, 0.12, 0.3)]);

/** The tone sequence of each kind; any other kind sounds as "alarm". */
export const ALERT_TONES: Readonly<Record<string, readonly Tone[]>> = {
  ding: [tone(0, 880, 0.35, 0.25), tone(0.08, 1320, 0.4, 0.18)],
  hit: [tone(0, 196, 0.065, 0.11), tone(0.012, 392, 0.045, 0.045)],
  chime: [tone(0, 523, 0.5, 0.18), tone(0.14, 659, 0.5, 0.18), tone(0.28, 784, 0.6, 0.2)],
  forge: [tone(0, 392, 0.16, 0.3), tone(0.18, 784, 0.3, 0.25), tone(0.38, 1175, 0.5, 0.16)],
  urgent: [0, 1, 2, 3].map((k) => tone(0.18 * k, 880, 0.14, 0.34)),
  alarm: ALARM,
};

export function toneSequence(kind: string): readonly Tone[] {
  return Object.prototype.hasOwnProperty.call(ALERT_TONES, kind) ? ALERT_TONES[kind] : ALARM;
}

/** The volume factor 0 to 1 of a volume 0 to 100; anything that is not a number is full volume. */
export function volumeFactor(volume: unknown): number {
  if (typeof volume !== "number" || Number.isNaN(volume)) return 1;
  return Math.min(100, Math.max(0, volume)) / 100;
}

/** The part of an AudioContext the tones use. */
export type ToneContext = Pick<AudioContext, "currentTime" | "state" | "resume" | "createOscillator" | "createGain" | "destination">;

export interface AlertTones {
  /** Plays a kind's tones at a volume 0 to 100 (nothing at 0). */
  play(kind: string, volume?: unknown): void;
  /** Creates the shared output if needed and resumes it when suspended. */
  unlock(): void;
}

/** Tones on one output that `makeContext` creates on first use (null when audio is unavailable). */
export function createAlertTones(makeContext: () => ToneContext | null): AlertTones {
  let context: ToneContext | null = null;
  const output = (): ToneContext | null => {
    if (!context) {
      try {
        context = makeContext();
      } catch {
        context = null;
      }
    }
    if (context && context.state === "suspended") context.resume().catch(() => {});
    return context;
  };
  return {
    play(kind, volume) {
      const factor = volumeFactor(volume);
      if (factor <= 0) return;
      const ctx = output();
      if (!ctx) return;
      try {
        const now = ctx.currentTime;
        for (const t of toneSequence(kind)) {
          const start = now + t.start;
          const peak = t.peak * factor;
          const oscillator = ctx.createOscillator();
          oscillator.type = "sine";
          oscillator.frequency.setValueAtTime(t.frequency, start);
          const gain = ctx.createGain();
          gain.gain.setValueAtTime(0, start);
          gain.gain.linearRampToValueAtTime(peak, start + 0.01);
          gain.gain.exponentialRampToValueAtTime(Math.min(0.001, peak), start + t.length);
          oscillator.connect(gain);
          gain.connect(ctx.destination);
          oscillator.start(start);
          oscillator.stop(start + t.length + 0.02);
        }
      } catch {
        // Tone failures are silent.
      }
    },
    unlock() {
      output();
    },
  };
}

const shared = createAlertTones(() => (typeof AudioContext === "function" ? new AudioContext() : null));

/** Plays an alert tone on the page's shared audio output. */
export function playAlertTone(kind: string, volume?: unknown): void {
  shared.play(kind, volume);
}

/** Creates and resumes the page's shared audio output (call on a pointer or key press). */
export function unlockAudio(): void {
  shared.unlock();
}
