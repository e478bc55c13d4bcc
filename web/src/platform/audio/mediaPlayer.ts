// The player of the game's music and sound alerts. It carries out the play and stop orders
// the game sends (as the core validated them) on three channels — "sound" (every sound),
// "preview" (music samples) and "music" (the soundtrack) — each with a voice waiting to
// start and a voice playing, and mixes them: music ducks under a preview and, like a
// preview, under a sound; a new track crossfades with the old one; a stop that another
// track is about to replace waits a while. Sound comes from a MediaBackend; a game sound
// that cannot play falls back to the client's own alert tone.

import type { Snapshot } from "../../core/events";
import type { EventBus } from "../eventBus";
import type { BackendVoice, MediaBackend } from "./mediaBackend";

/** A validated play order. */
export interface MediaCue {
  type: "music" | "sound";
  url: string;
  key: string;
  tag: string;
  /** 0 to 100. */
  volume: number;
  loop: boolean;
  /** Milliseconds. */
  fadein: number;
  fadeout: number;
  finish: number;
}

/** A validated stop order. */
export interface MediaStop {
  type: "music" | "sound";
  key?: string;
  tag?: string;
  replacing?: boolean;
  fadeout: number;
}

export type MediaChannel = "sound" | "preview" | "music";
export type FollowKind = "music" | "sound";

/** A stop order with `replacing` waits this long, so that the next play order can take over. */
export const REPLACING_STOP_MS = 8000;
/** A music voice that failed is not started again by itself for this long. */
export const MUSIC_RETRY_MS = 30_000;
export const MUSIC_DUCK = 0.45;
export const DUCK_DOWN_MS = 100;
export const DUCK_BACK_MS = 300;
export const SAME_TRACK_RAMP_MS = 150;
export const MUSIC_OFF_FADE_MS = 300;

/** The client tone a game sound falls back to, by alert kind. */
export const FALLBACK_TONES: Readonly<Record<string, string>> = { level: "chime", fade: "ding", lowhp: "urgent", hit: "hit" };

export const PLAY_PACKAGE = "Client.Media.Play";
export const STOP_PACKAGE = "Client.Media.Stop";

interface Voice {
  cue: MediaCue;
  channel: MediaChannel;
  out: BackendVoice | null;
}

interface Slot {
  pending: Voice | null;
  playing: Voice | null;
}

export interface MediaPlayerOptions {
  backend: MediaBackend;
  /** The client's alert tone (kind, volume 0 to 100), for game sounds that cannot play. */
  tone: (kind: string, volume: number) => void;
  /** The core's events, for follow. */
  bus?: EventBus<unknown>;
  /** A session's current snapshot, for follow. */
  snapshotOf?: (session: string) => Snapshot | null;
  now?: () => number;
}

export function channelOf(cue: Pick<MediaCue, "type" | "tag">): MediaChannel {
  if (cue.type === "sound") return "sound";
  return cue.tag === "preview" ? "preview" : "music";
}

function stopMatches(order: Pick<MediaStop, "type" | "key" | "tag">, cue: MediaCue): boolean {
  if (order.type !== cue.type) return false;
  if (order.key !== undefined && order.key !== cue.key) return false;
  if (order.tag !== undefined && order.tag !== cue.tag) return false;
  return true;
}

function isCue(value: unknown): value is MediaCue {
  const v = value as MediaCue | null;
  return (
    !!v && typeof v === "object" && (v.type === "music" || v.type === "sound") && typeof v.url === "string" && typeof v.key === "string"
  );
}

function isStop(value: unknown): value is MediaStop {
  const v = value as MediaStop | null;
  return !!v && typeof v === "object" && (v.type === "music" || v.type === "sound");
}

function mediaFlag(snap: Snapshot | null | undefined, kind: FollowKind): boolean | undefined {
  const settings = snap?.mediaSettings as { music?: unknown; sounds?: unknown } | undefined;
  const flag = kind === "music" ? settings?.music : settings?.sounds;
  return typeof flag === "boolean" ? flag : undefined;
}

export class MediaPlayer {
  private readonly slots: Record<MediaChannel, Slot> = {
    sound: { pending: null, playing: null },
    preview: { pending: null, playing: null },
    music: { pending: null, playing: null },
  };
  /** Voices fading out, each with the timer that stops it. */
  private readonly fading = new Map<Voice, ReturnType<typeof setTimeout>>();
  private master = 1;
  /** The music that should be playing. */
  private wanted: MediaCue | null = null;
  private delayedStop: ReturnType<typeof setTimeout> | null = null;
  /** Before this time a failed music start is not retried. */
  private retryAt = 0;
  private closed = false;
  private readonly follows = new Set<() => void>();
  private readonly now: () => number;

  constructor(private readonly options: MediaPlayerOptions) {
    this.now = options.now ?? (() => Date.now());
  }

  /** The master volume, 0 to 100 (anything that is not a number is full volume). */
  volume(volume: unknown): void {
    this.master = typeof volume === "number" && !Number.isNaN(volume) ? Math.min(100, Math.max(0, volume)) / 100 : 1;
    this.reduck(0);
  }

  play(cue: MediaCue): void {
    if (this.closed) return;
    const channel = channelOf(cue);
    if (cue.type === "music") this.cancelDelayedStop();
    if (channel === "music") this.wanted = cue;
    const slot = this.slots[channel];
    if (channel === "music" && slot.pending && slot.pending.cue.key === cue.key) {
      slot.pending.cue = cue;
      return;
    }
    if (slot.pending) {
      this.release(slot.pending);
      slot.pending = null;
    }
    if (channel === "music" && slot.playing && slot.playing.cue.key === cue.key) {
      slot.playing.cue = cue;
      slot.playing.out?.ramp(this.gainOf(slot.playing), SAME_TRACK_RAMP_MS);
      return;
    }
    if (cue.type === "sound" && this.master === 0) return;

    const voice: Voice = { cue, channel, out: null };
    slot.pending = voice;
    let out: BackendVoice | null = null;
    try {
      out = this.options.backend.create(
        { url: cue.url, loop: cue.loop, finish: cue.finish },
        {
          started: () => this.started(voice),
          ended: () => this.gone(voice, false, false),
          failed: (needsGesture) => this.gone(voice, true, needsGesture),
        },
      );
    } catch {
      out = null;
    }
    if (!out) {
      if (slot.pending === voice) slot.pending = null;
      if (cue.type === "sound") this.fallbackTone(cue);
      return;
    }
    voice.out = out;
  }

  stop(order: MediaStop): void {
    if (this.closed) return;
    if (order.type === "music") {
      this.cancelDelayedStop();
      if (order.replacing) {
        this.delayedStop = setTimeout(() => {
          this.delayedStop = null;
          this.stop({ ...order, replacing: false });
        }, REPLACING_STOP_MS);
        return;
      }
    }
    let match: Pick<MediaStop, "type" | "key" | "tag"> = order;
    if (order.type === "music" && this.wanted && stopMatches(order, this.wanted)) {
      this.wanted = null;
      if (order.key !== undefined) match = { type: order.type, tag: order.tag === "preview" ? "preview" : "score" };
    }
    const fade = Math.max(0, order.fadeout || 0);
    for (const slot of Object.values(this.slots)) {
      if (slot.pending && stopMatches(match, slot.pending.cue)) {
        this.release(slot.pending);
        slot.pending = null;
      }
      if (slot.playing && stopMatches(match, slot.playing.cue)) {
        const voice = slot.playing;
        slot.playing = null;
        this.fadeOut(voice, fade);
      }
    }
    if (fade === 0) {
      for (const voice of [...this.fading.keys()]) if (stopMatches(match, voice.cue)) this.release(voice);
    }
    this.reduck(DUCK_BACK_MS);
  }

  /** On every pointer or key press: starts the wanted music again when it is not sounding. */
  unlock(): void {
    if (this.closed || !this.wanted) return;
    const { pending, playing } = this.slots.music;
    if (pending?.cue.key === this.wanted.key || playing?.cue.key === this.wanted.key) return;
    if (this.now() < this.retryAt) return;
    this.play(this.wanted);
  }

  /**
   * Passes a session's play and stop orders of one type to the player while the session is
   * connected (for music also its soundtrack, at once); stops that type when the session
   * stops being connected or its media settings turn it off. Returns the unfollow, which
   * stops that type at once.
   */
  follow(session: string, kind: FollowKind): () => void {
    const bus = this.options.bus;
    if (this.closed || !bus) return () => {};
    const snapshotOf = this.options.snapshotOf ?? (() => null);
    let snap = snapshotOf(session);
    let connected = snap?.state === "connected";
    let flag = mediaFlag(snap, kind);
    if (kind === "music" && connected && flag !== false && isCue(snap?.soundtrack)) this.play(snap.soundtrack);

    const unsubscribe = bus.subscribe((raw) => {
      const event = raw as { type?: unknown; session?: unknown; data?: unknown; package?: unknown } | null;
      if (!event || event.session !== session) return;
      if (event.type === "snap") {
        snap = event.data as Snapshot;
        const nowConnected = snap?.state === "connected";
        const nowFlag = mediaFlag(snap, kind);
        if (connected && !nowConnected) this.stopAll(kind, 0);
        else if (flag === true && nowFlag === false) this.stopAll(kind, kind === "music" ? MUSIC_OFF_FADE_MS : 0);
        connected = nowConnected;
        flag = nowFlag;
      } else if (event.type === "gmcp" && connected) {
        if (event.package === PLAY_PACKAGE && isCue(event.data) && event.data.type === kind) this.play(event.data);
        else if (event.package === STOP_PACKAGE && isStop(event.data) && event.data.type === kind) this.stop(event.data);
      }
    });
    let active = true;
    const unfollow = () => {
      if (!active) return;
      active = false;
      unsubscribe();
      this.follows.delete(unfollow);
      this.stopAll(kind, 0);
    };
    this.follows.add(unfollow);
    return unfollow;
  }

  /** Stops every voice and every follow; the player takes no orders afterwards. */
  close(): void {
    if (this.closed) return;
    for (const unfollow of [...this.follows]) unfollow();
    this.closed = true;
    this.cancelDelayedStop();
    for (const slot of Object.values(this.slots)) {
      if (slot.pending) this.release(slot.pending);
      if (slot.playing) this.release(slot.playing);
      slot.pending = slot.playing = null;
    }
    for (const voice of [...this.fading.keys()]) this.release(voice);
    this.wanted = null;
  }

  private stopAll(kind: FollowKind, fadeout: number): void {
    this.stop({ type: kind, fadeout, replacing: false });
  }

  private started(voice: Voice): void {
    const slot = this.slots[voice.channel];
    if (this.closed || slot.pending !== voice) return;
    slot.pending = null;
    const previous = slot.playing;
    slot.playing = voice;
    if (previous) {
      if (voice.channel === "sound") this.release(previous);
      else this.fadeOut(previous, voice.cue.fadeout);
    }
    if (voice.channel === "music" && this.slots.preview.playing) {
      const preview = this.slots.preview.playing;
      this.slots.preview.playing = null;
      this.fadeOut(preview, preview.cue.fadeout);
    }
    if (voice.channel !== "music") this.reduck(DUCK_DOWN_MS, voice);
    voice.out?.ramp(this.gainOf(voice), voice.cue.fadein);
  }

  /** A voice ended or failed. */
  private gone(voice: Voice, failed: boolean, needsGesture: boolean): void {
    const slot = this.slots[voice.channel];
    const known = slot.pending === voice || slot.playing === voice || this.fading.has(voice);
    if (slot.pending === voice) slot.pending = null;
    if (slot.playing === voice) slot.playing = null;
    this.release(voice);
    if (this.closed) return;
    if (failed) {
      if (voice.cue.type === "music") this.retryAt = needsGesture ? 0 : this.now() + MUSIC_RETRY_MS;
      else if (known) this.fallbackTone(voice.cue);
    }
    if (known) this.reduck(DUCK_BACK_MS);
  }

  private fallbackTone(cue: MediaCue): void {
    const kind = cue.key.startsWith("km-") ? cue.key.slice(3) : cue.tag;
    const tone = FALLBACK_TONES[kind];
    if (tone) this.options.tone(tone, cue.volume * this.master);
  }

  private fadeOut(voice: Voice, ms: number): void {
    if (ms <= 0 || !voice.out) {
      this.release(voice);
      return;
    }
    voice.out.ramp(0, ms);
    const existing = this.fading.get(voice);
    if (existing !== undefined) clearTimeout(existing);
    this.fading.set(
      voice,
      setTimeout(() => this.release(voice), ms),
    );
  }

  /** Stops a voice's sound and forgets it. */
  private release(voice: Voice): void {
    const timer = this.fading.get(voice);
    if (timer !== undefined) clearTimeout(timer);
    this.fading.delete(voice);
    const out = voice.out;
    voice.out = null;
    out?.stop();
  }

  private duckOf(voice: Voice): number {
    if (voice.channel === "music" && this.slots.preview.playing) return 0;
    if (voice.channel !== "sound" && this.slots.sound.playing) return MUSIC_DUCK;
    return 1;
  }

  private gainOf(voice: Voice): number {
    return (voice.cue.volume / 100) * this.master * this.duckOf(voice);
  }

  /** Ramps every playing voice (but `except`) to its gain over `ms`. */
  private reduck(ms: number, except?: Voice): void {
    for (const slot of Object.values(this.slots)) {
      if (slot.playing && slot.playing !== except) slot.playing.out?.ramp(this.gainOf(slot.playing), ms);
    }
  }

  private cancelDelayedStop(): void {
    if (this.delayedStop !== null) clearTimeout(this.delayedStop);
    this.delayedStop = null;
  }
}
