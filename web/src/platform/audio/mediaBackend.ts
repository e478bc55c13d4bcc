// Where the game's media player makes sound: one audio element per voice, its volume
// ramped in small linear steps. The player's mixing rules sit above this seam and are
// tested with a fake of it.

/** What a voice needs of its cue. */
export interface VoiceSource {
  url: string;
  loop: boolean;
  /** Milliseconds after which the voice counts as ended; 0 for the whole file. */
  finish: number;
}

export interface VoiceEvents {
  /** Playback began (the voice is still silent). */
  started(): void;
  ended(): void;
  /** `needsGesture`: the web view refused to play before a user gesture. */
  failed(needsGesture: boolean): void;
}

export interface BackendVoice {
  /** Moves the level linearly from where it is to `gain` (0 to 1) over `ms` (at once for 0). */
  ramp(gain: number, ms: number): void;
  /** Stops the sound and lets the voice go; no event follows. */
  stop(): void;
}

export interface MediaBackend {
  /** Starts a silent voice, or returns null when none can be made. */
  create(source: VoiceSource, events: VoiceEvents): BackendVoice | null;
}

const RAMP_STEP_MS = 20;

/**
 * Audio elements kept in `container` (hidden) while they play, so that the page's tools can
 * see what sounds.
 */
export function createElementBackend(container: () => HTMLElement | null = () => document.body): MediaBackend {
  return {
    create(source, events) {
      let audio: HTMLAudioElement;
      try {
        audio = document.createElement("audio");
      } catch {
        return null;
      }
      audio.hidden = true;
      audio.preload = "auto";
      audio.loop = source.loop;
      audio.volume = 0;
      audio.dataset.media = "voice";
      let done = false;
      let ramping: ReturnType<typeof setInterval> | undefined;
      const release = () => {
        done = true;
        if (ramping !== undefined) clearInterval(ramping);
        ramping = undefined;
        audio.pause();
        audio.removeAttribute("src");
        audio.remove();
      };
      const end = () => {
        if (done) return;
        release();
        events.ended();
      };
      const fail = (needsGesture: boolean) => {
        if (done) return;
        release();
        events.failed(needsGesture);
      };
      audio.addEventListener("error", () => fail(false));
      audio.addEventListener("ended", () => end());
      if (source.finish > 0) {
        audio.addEventListener("timeupdate", () => {
          if (audio.currentTime * 1000 >= source.finish) end();
        });
      }
      audio.src = source.url;
      container()?.appendChild(audio);
      let playing: Promise<void> | undefined;
      try {
        playing = audio.play();
      } catch {
        release();
        return null;
      }
      Promise.resolve(playing).then(
        () => {
          if (!done) events.started();
        },
        (error: unknown) => fail((error as { name?: unknown } | null)?.name === "NotAllowedError"),
      );
      return {
        ramp(gain, ms) {
          if (done) return;
          if (ramping !== undefined) clearInterval(ramping);
          ramping = undefined;
          const target = Math.min(1, Math.max(0, gain));
          const from = audio.volume;
          const steps = Math.floor(ms / RAMP_STEP_MS);
          if (steps <= 0) {
            audio.volume = target;
            return;
          }
          let step = 0;
          ramping = setInterval(() => {
            step += 1;
            audio.volume = step >= steps ? target : from + ((target - from) * step) / steps;
            if (step >= steps && ramping !== undefined) {
              clearInterval(ramping);
              ramping = undefined;
            }
          }, RAMP_STEP_MS);
        },
        stop() {
          if (!done) release();
        },
      };
    },
  };
}
