// The main window's sound: one media player for the game's music and sound alerts, and the
// client's alert tones the core asks for ("alertTone" events). Music follows the master
// window and game sounds the selected window (else the master, else the first), switching
// when those change; the volume is the preference alertVolume. Every pointer or key press
// unlocks audio (the web view allows sound only after a user gesture) and lets the player
// retry the wanted music.

import type { EventBus } from "../../platform/eventBus";
import { playAlertTone, unlockAudio } from "../../platform/audio/alertTones";
import { createElementBackend, type MediaBackend } from "../../platform/audio/mediaBackend";
import { type FollowKind, MediaPlayer } from "../../platform/audio/mediaPlayer";
import type { SessionStore } from "../session";
import type { SettingsStore } from "../settings";
import type { MainWindowStore } from "./mainWindowStore";

export interface GameAudioOptions {
  bus: EventBus<unknown>;
  store: SessionStore;
  main: MainWindowStore;
  settings: SettingsStore;
  backend?: MediaBackend;
  tone?: (kind: string, volume: number) => void;
  unlock?: () => void;
  /** Where presses are listened for. */
  target?: Pick<Document, "addEventListener" | "removeEventListener">;
}

export interface GameAudio {
  player: MediaPlayer;
  /** Which session each kind follows now (null for none). */
  following(kind: FollowKind): string | null;
  close(): void;
}

function alertVolume(settings: SettingsStore): unknown {
  const prefs = settings.read<{ alertVolume?: unknown } | null>("preferences");
  return prefs?.alertVolume ?? 100;
}

export function startGameAudio(options: GameAudioOptions): GameAudio {
  const { bus, store, main, settings } = options;
  const tone = options.tone ?? playAlertTone;
  const unlock = options.unlock ?? unlockAudio;
  const player = new MediaPlayer({
    backend: options.backend ?? createElementBackend(),
    tone,
    bus,
    snapshotOf: (session) => store.get(session).snap,
  });
  player.volume(alertVolume(settings));
  const unsubscribeSettings = settings.subscribe((document) => {
    if (document === "preferences") player.volume(alertVolume(settings));
  });

  const follows: Record<FollowKind, { session: string | null; unfollow: () => void }> = {
    music: { session: null, unfollow: () => {} },
    sound: { session: null, unfollow: () => {} },
  };
  const followWindows = () => {
    const doc = main.windows;
    const wanted: Record<FollowKind, string | null> = {
      music: doc.master,
      sound: doc.focus ?? doc.master ?? doc.windows[0]?.id ?? null,
    };
    for (const kind of ["music", "sound"] as const) {
      if (follows[kind].session === wanted[kind]) continue;
      follows[kind].unfollow();
      const session = wanted[kind];
      follows[kind] = { session, unfollow: session ? player.follow(session, kind) : () => {} };
    }
  };
  followWindows();
  const unsubscribeWindows = main.subscribe(followWindows);

  const unsubscribeTones = bus.subscribe((raw) => {
    const event = raw as { type?: unknown; kind?: unknown; volume?: unknown } | null;
    if (event?.type === "alertTone" && typeof event.kind === "string") tone(event.kind, event.volume as number);
  });

  const target = options.target ?? document;
  const onPress = () => {
    unlock();
    player.unlock();
  };
  target.addEventListener("pointerdown", onPress, true);
  target.addEventListener("keydown", onPress, true);

  return {
    player,
    following: (kind) => follows[kind].session,
    close() {
      target.removeEventListener("pointerdown", onPress, true);
      target.removeEventListener("keydown", onPress, true);
      unsubscribeTones();
      unsubscribeWindows();
      unsubscribeSettings();
      player.close();
    },
  };
}
