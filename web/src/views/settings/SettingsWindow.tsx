// The Settings tool window, for now with a few everyday preferences. Every control stores
// its value at once; there is no apply step.

import type { TargetedEvent } from "preact";
import type { WindowsDocument } from "../../core/events";
import type { IntentSink } from "../../core/intents";
import { playAlertTone } from "../../platform/audio/alertTones";
import type { EventBus } from "../../platform/eventBus";
import type { KestrelShell } from "../../platform/shell";
import type { SessionStore } from "../session";
import { ToolWindow } from "../tool-windows";
import { BackupSettings } from "./BackupSettings";
import { CombatOverlaySettings } from "./CombatOverlaySettings";
import { InputModeSetting } from "./InputModeSetting";
import { MediaSettings } from "./MediaSettings";
import type { Preferences, SettingsStore } from "./settingsStore";
import {
  DISPLAY,
  ACCESSIBILITY,
  ALERT_VOLUME,
  COPY_ON_SELECT,
  DONE,
  FOLLOWERS_SHOW_ALL,
  HISTORY_BUTTON,
  KEEP_INPUT,
  percent,
  PREVIEW_LOW_HEALTH,
  PREVIEW_TELL,
  SCREEN_READER,
  SEPARATOR_LABEL,
  SETTINGS,
  TYPING,
  versionText,
  WINDOWS,
} from "./strings";
import { useSetting } from "./useSettings";
import "./settings.css";

export interface SettingsWindowProps {
  core: IntentSink;
  settings: SettingsStore;
  version: string;
  onClose: () => void;
  /** Runs a change and reports a failure (a banner). */
  attempt: (action: () => void) => void;
  /** The main window's windows and sessions, for the game's music and sound options. */
  windows?: WindowsDocument;
  store?: SessionStore;
  /** Plays a client alert tone (kind, volume 0 to 100). */
  tone?: (kind: string, volume: number) => void;
  /** The core's events: with them the section shows account sync and backups. */
  bus?: EventBus<unknown>;
  /** The desktop shell: the backup files on disk. */
  shell?: KestrelShell;
}

type Flag = "historyButton" | "copyOnSelect" | "screenReader";

/** The check boxes: the preference each one switches and its label. */
const FLAGS: ReadonlyArray<{ field: Flag; label: string; group: "typing" | "copying" | "accessibility" }> = [
  { field: "historyButton", label: HISTORY_BUTTON, group: "typing" },
  { field: "copyOnSelect", label: COPY_ON_SELECT, group: "copying" },
  { field: "screenReader", label: SCREEN_READER, group: "accessibility" },
];

/** The two-way choices: the preference, its label, and the labels for false and true. */
const CHOICES: ReadonlyArray<{
  field: "keepInput" | "followersShowAll";
  label: string;
  off: string;
  on: string;
  group: "typing" | "windows";
}> = [
  { field: "keepInput", ...KEEP_INPUT, group: "typing" },
  { field: "followersShowAll", ...FOLLOWERS_SHOW_ALL, group: "windows" },
];

/** The stacking character as typed: trimmed and cut to its first character; empty turns stacking off. */
export function separatorFrom(text: string): string {
  return Array.from(text.trim())[0] ?? "";
}

export function SettingsWindow({
  core,
  settings,
  version,
  onClose,
  attempt,
  windows,
  store: sessions,
  tone = playAlertTone,
  bus,
  shell,
}: SettingsWindowProps) {
  const prefs = useSetting<Preferences | null>(settings, "preferences");
  const alertVolume = typeof prefs?.alertVolume === "number" ? prefs.alertVolume : 100;
  const store = (field: string, value: unknown) => attempt(() => settings.write("preferences", { ...(prefs ?? {}), [field]: value }));

  const onSeparator = (e: TargetedEvent<HTMLInputElement>) => {
    const next = separatorFrom(e.currentTarget.value);
    e.currentTarget.value = next;
    if (next !== prefs?.separator) store("separator", next);
  };

  const flags = (group: string) =>
    FLAGS.filter((f) => f.group === group).map((f) => (
      <label key={f.field} class="setting">
        <input type="checkbox" checked={prefs?.[f.field] === true} onChange={(e) => store(f.field, e.currentTarget.checked)} />
        {f.label}
      </label>
    ));

  const choices = (group: string) =>
    CHOICES.filter((c) => c.group === group).map((c) => (
      <label key={c.field} class="setting">
        {c.label}
        <select
          value={prefs?.[c.field] === true ? "on" : "off"}
          onChange={(e) => {
            const on = e.currentTarget.value === "on";
            e.currentTarget.value = prefs?.[c.field] === true ? "on" : "off";
            store(c.field, on);
          }}
        >
          <option value="off">{c.off}</option>
          <option value="on">{c.on}</option>
        </select>
      </label>
    ));

  return (
    <ToolWindow
      id="settings"
      title={SETTINGS}
      titleExtra={<span class="tool-window-extra">{versionText(version)}</span>}
      core={core}
      onClose={onClose}
      testId="settings-window"
    >
      <div class="settings-window">
        <fieldset>
          <legend>{TYPING}</legend>
          <label class="setting setting-separator">
            {SEPARATOR_LABEL}
            <input
              type="text"
              data-testid="separator"
              value={prefs?.separator ?? ";"}
              autoComplete="off"
              spellcheck={false}
              onInput={onSeparator}
            />
          </label>
          {choices("typing")}
          {flags("typing")}
          <InputModeSetting settings={settings} attempt={attempt} />
          {flags("copying")}
        </fieldset>
        {windows && sessions && <MediaSettings core={core} store={sessions} windows={windows} attempt={attempt} />}
        <fieldset>
          <legend>{WINDOWS}</legend>
          {choices("windows")}
        </fieldset>
        <fieldset>
          <legend>{DISPLAY}</legend>
          <CombatOverlaySettings prefs={prefs} store={store} />
        </fieldset>
        <fieldset>
          <legend>{ACCESSIBILITY}</legend>
          {flags("accessibility")}
          <label class="setting">
            {ALERT_VOLUME}
            <input
              type="range"
              data-testid="alert-volume"
              min={0}
              max={100}
              step={5}
              value={alertVolume}
              onChange={(e) => store("alertVolume", Number(e.currentTarget.value))}
            />
            <output>{percent(alertVolume)}</output>
          </label>
          <div class="setting">
            <button type="button" disabled={alertVolume <= 0} onClick={() => tone("ding", alertVolume)}>
              {PREVIEW_TELL}
            </button>
            <button type="button" disabled={alertVolume <= 0} onClick={() => tone("urgent", alertVolume)}>
              {PREVIEW_LOW_HEALTH}
            </button>
          </div>
        </fieldset>
        {bus && <BackupSettings core={core} bus={bus} shell={shell} windows={windows} store={sessions} />}
        <div class="setting-buttons">
          <button type="button" onClick={onClose}>
            {DONE}
          </button>
        </div>
      </div>
    </ToolWindow>
  );
}
