// The "Music & sounds" section: the game's own music and sound options, changed by sending
// the game's commands as single raw lines — for music through the master window, for
// sounds through the selected window — and only while that window's session is connected
// and not at a password prompt. Without media settings from the game it says how to get them.

import { useEffect, useState } from "preact/hooks";
import type { CharacterWindowInfo, WindowsDocument } from "../../core/events";
import type { IntentSink } from "../../core/intents";
import { type SessionStore, useSessionView } from "../session";
import {
  ALERT_KINDS,
  LIST_TRACKS,
  MUSIC_AND_SOUNDS,
  MUSIC_VOLUME,
  musicTitle,
  NO_MUSIC,
  NO_SOUNDS,
  percent,
  PLAY_MUSIC,
  PLAY_SAMPLE,
  PLAY_SOUNDS,
  PREVIEW,
  PREVIEW_TRACK,
  SOUND_VOLUME,
  soundsTitle,
} from "./strings";

/** The game's media settings as the session reports them. */
interface MediaSettingsDoc {
  music: boolean;
  sounds: boolean;
  musicVolume: number;
  soundVolume: number;
  alerts: Record<string, boolean>;
  tracks?: string[];
}

export interface MediaSettingsProps {
  core: IntentSink;
  store: SessionStore;
  windows: WindowsDocument;
  attempt: (action: () => void) => void;
}

const TRACKS = Array.from({ length: 25 }, (_, i) => String(i + 1).padStart(2, "0"));

/** A 0–100 slider that reports its value when released or left, if it changed. */
function VolumeSlider({
  label,
  value,
  disabled,
  onCommit,
}: {
  label: string;
  value: number;
  disabled: boolean;
  onCommit: (v: number) => void;
}) {
  const [shown, setShown] = useState(value);
  useEffect(() => setShown(value), [value]);
  const commit = () => {
    if (shown !== value) onCommit(shown);
  };
  return (
    <label class="setting">
      {label}
      <input
        type="range"
        min={0}
        max={100}
        step={1}
        value={shown}
        disabled={disabled}
        onInput={(e) => setShown(Number(e.currentTarget.value))}
        onChange={commit}
        onBlur={commit}
      />
      <output>{percent(shown)}</output>
    </label>
  );
}

/**
 * A box that shows what the game reports and asks the game to change it: ticking it sends
 * the command and leaves the box as it was until the game's settings say otherwise.
 */
function GameFlag({ on, disabled, onToggle }: { on: boolean; disabled: boolean; onToggle: (on: boolean) => void }) {
  return (
    <input
      type="checkbox"
      checked={on}
      disabled={disabled}
      onChange={(e) => {
        const wanted = e.currentTarget.checked;
        e.currentTarget.checked = on;
        onToggle(wanted);
      }}
    />
  );
}

function useWindowMedia(store: SessionStore, info: CharacterWindowInfo | undefined) {
  const view = useSessionView(store, info?.id ?? "");
  const snap = info ? view.snap : null;
  const settings = (snap?.mediaSettings as MediaSettingsDoc | undefined) ?? null;
  const sendable = !!snap && snap.state === "connected" && snap.passwordPrompt !== true;
  const status = snap?.status as { name?: unknown } | null | undefined;
  const name = typeof status?.name === "string" ? status.name : (info?.displayName ?? "");
  return { settings, sendable, name };
}

export function MediaSettings({ core, store, windows, attempt }: MediaSettingsProps) {
  const master = windows.windows.find((w) => w.id === windows.master);
  const selectedId = windows.focus ?? windows.master ?? windows.windows[0]?.id ?? null;
  const selected = windows.windows.find((w) => w.id === selectedId);
  const music = useWindowMedia(store, master);
  const sounds = useWindowMedia(store, selected);
  const [track, setTrack] = useState(TRACKS[0]);

  const sender = (info: CharacterWindowInfo | undefined, sendable: boolean) => (line: string) => {
    if (!info || !sendable) return;
    attempt(() => void core.intent({ op: "session.sendInput", session: info.id, line }));
  };
  const sendMusic = sender(master, music.sendable);
  const sendSounds = sender(selected, sounds.sendable);
  const tracks = music.settings?.tracks;

  return (
    <fieldset class="media-settings" data-testid="media-settings">
      <legend>{MUSIC_AND_SOUNDS}</legend>
      {music.settings ? (
        <div class="media-group" data-testid="music-settings">
          <h3>{musicTitle(music.name)}</h3>
          <label class="setting">
            <GameFlag on={music.settings.music} disabled={!music.sendable} onToggle={(on) => sendMusic(on ? "music on" : "music off")} />
            {PLAY_MUSIC}
          </label>
          <VolumeSlider
            label={MUSIC_VOLUME}
            value={music.settings.musicVolume}
            disabled={!music.sendable}
            onCommit={(v) => sendMusic(`music volume ${v}`)}
          />
          <div class="setting">
            <label>
              {PREVIEW_TRACK}{" "}
              <select value={track} disabled={!music.sendable} onChange={(e) => setTrack(e.currentTarget.value)}>
                {TRACKS.map((n, i) => (
                  <option key={n} value={n}>
                    {tracks ? `${n} · ${tracks[i]}` : n}
                  </option>
                ))}
              </select>
            </label>
            <button type="button" disabled={!music.sendable} onClick={() => sendMusic(`music test ${track}`)}>
              {PLAY_SAMPLE}
            </button>
            {!tracks && (
              <button type="button" disabled={!music.sendable} onClick={() => sendMusic("music list")}>
                {LIST_TRACKS}
              </button>
            )}
          </div>
        </div>
      ) : (
        <p class="media-missing" data-testid="music-settings-missing">
          {NO_MUSIC}
        </p>
      )}
      {sounds.settings ? (
        <div class="media-group" data-testid="sound-settings">
          <h3>{soundsTitle(sounds.name)}</h3>
          <label class="setting">
            <GameFlag
              on={sounds.settings.sounds}
              disabled={!sounds.sendable}
              onToggle={(on) => sendSounds(on ? "sounds on" : "sounds off")}
            />
            {PLAY_SOUNDS}
          </label>
          <VolumeSlider
            label={SOUND_VOLUME}
            value={sounds.settings.soundVolume}
            disabled={!sounds.sendable}
            onCommit={(v) => sendSounds(`sounds volume ${v}`)}
          />
          {ALERT_KINDS.map(({ kind, label }) => (
            <div key={kind} class="setting" data-alert={kind}>
              <label>
                <GameFlag
                  on={sounds.settings!.alerts?.[kind] === true}
                  disabled={!sounds.sendable}
                  onToggle={(on) => sendSounds(`sounds ${kind} ${on ? "on" : "off"}`)}
                />
                {label}
              </label>
              <button type="button" disabled={!sounds.sendable} onClick={() => sendSounds(`sounds test ${kind}`)}>
                {PREVIEW}
              </button>
            </div>
          ))}
        </div>
      ) : (
        <p class="media-missing" data-testid="sound-settings-missing">
          {NO_SOUNDS}
        </p>
      )}
    </fieldset>
  );
}
