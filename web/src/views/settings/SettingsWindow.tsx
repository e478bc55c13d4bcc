// The Settings tool window: ten sections behind a row of tabs, opened on the section the
// caller names. Every control stores its value at once; there is no apply step.

import type { TargetedEvent, TargetedKeyboardEvent } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";
import type { WindowsDocument } from "../../core/events";
import type { IntentSink } from "../../core/intents";
import { playAlertTone } from "../../platform/audio/alertTones";
import type { EventBus } from "../../platform/eventBus";
import type { KestrelShell } from "../../platform/shell";
import type { SessionStore } from "../session";
import { ToolWindow } from "../tool-windows";
import { BackupSettings } from "./BackupSettings";
import { CombatOverlaySettings } from "./CombatOverlaySettings";
import { FrameSettingsEditor, type FrameSettingsDoc, useFrameChoices } from "./FrameSettingsEditor";
import { InputModeSetting } from "./InputModeSetting";
import { MediaSettings } from "./MediaSettings";
import type { Preferences, SettingsStore } from "./settingsStore";
import {
  ALERT_VOLUME,
  AUTOPILOT_IDLE,
  BUILD_MODE,
  CHANNELS_IN_MUD,
  CHAT_INPUT,
  COMBAT_OVERLAY,
  COPY_ON_SELECT,
  DONE,
  FLASH_OVER_TIME,
  FOLLOWERS_SHOW_ALL,
  FONT_SIZES,
  GAME_TEXT_SIZE,
  HISTORY_BUTTON,
  IDLE_CHOICES,
  KEEP_INPUT,
  LINKED_HINT,
  LINKED_PLAY,
  NO_LINKABLE,
  percent,
  pixels,
  POPOUTS_ON_TOP,
  PREVIEW_LOW_HEALTH,
  PREVIEW_TELL,
  QUIET_COMBAT,
  SCREEN_READER,
  SECTIONS,
  SECTIONS_LABEL,
  SEPARATOR_LABEL,
  SETTINGS,
  type SettingsSection,
  THEME,
  THEMES,
  TRIGGER_NOTES,
  TYPING,
  VERSION_HISTORY as VERSION_HISTORY_TITLE,
  versionText,
} from "./strings";
import { UpdateSettings } from "./UpdateSettings";
import { VERSION_HISTORY } from "./versionHistory";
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
  /** The desktop shell: the backup files on disk and the update service. */
  shell?: KestrelShell;
  /** Desktop mode: the update controls and the pop-out windows' choice. */
  desktop?: boolean;
  /** The section shown first (and whenever the caller names another). */
  section?: SettingsSection;
}

type Flag =
  "historyButton" | "copyOnSelect" | "screenReader" | "flashOverTime" | "chatInput" | "channelsInMud" | "triggerNotes" | "buildMode";
type Group = "typing" | "copying" | "accessibility" | "display" | "windows" | "automation" | "builder";

/** The check boxes: the preference each one switches, its label and whether it is on when absent. */
const FLAGS: ReadonlyArray<{ field: Flag; label: string; group: Group; fallback?: boolean }> = [
  { field: "historyButton", label: HISTORY_BUTTON, group: "typing" },
  { field: "copyOnSelect", label: COPY_ON_SELECT, group: "copying" },
  { field: "screenReader", label: SCREEN_READER, group: "accessibility" },
  { field: "flashOverTime", label: FLASH_OVER_TIME, group: "display", fallback: true },
  { field: "chatInput", label: CHAT_INPUT, group: "windows" },
  { field: "channelsInMud", label: CHANNELS_IN_MUD, group: "windows" },
  { field: "triggerNotes", label: TRIGGER_NOTES, group: "automation", fallback: true },
  { field: "buildMode", label: BUILD_MODE, group: "builder" },
];

/** The two-way choices: the preference, its label, and the labels for false and true. */
const CHOICES: ReadonlyArray<{
  field: "keepInput" | "followersShowAll" | "popoutsOnTop";
  label: string;
  off: string;
  on: string;
  group: "typing" | "windows" | "desktop-windows";
  fallback?: boolean;
}> = [
  { field: "keepInput", ...KEEP_INPUT, group: "typing" },
  { field: "followersShowAll", ...FOLLOWERS_SHOW_ALL, group: "windows" },
  // Stay on top is the first choice, as it is the default.
  { field: "popoutsOnTop", ...POPOUTS_ON_TOP, group: "desktop-windows", fallback: true },
];

/** At most this many characters are linked by name. */
const MAX_LINKED = 4;

/** A name as a tick box shows it: capital first letter. */
const shownName = (name: string) => name.charAt(0).toUpperCase() + name.slice(1);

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
  desktop = false,
  section = "general",
}: SettingsWindowProps) {
  const prefs = useSetting<Preferences | null>(settings, "preferences");
  const theme = useSetting<string | null>(settings, "theme");
  const layout = useSetting<Record<string, unknown> | null>(settings, "layout");
  const frames = useSetting<FrameSettingsDoc | null>(settings, "frames");
  const [shown, setShown] = useState<SettingsSection>(section);
  useEffect(() => setShown(section), [section]);
  const tabs = useRef(new Map<string, HTMLButtonElement>());

  // The logged-in characters of the open windows, in window order.
  const loggedIn = (windows?.order ?? []).flatMap((id) => {
    const name = (sessions?.get(id).snap as { status?: { name?: unknown } | null } | null | undefined)?.status?.name;
    return typeof name === "string" && name ? [name] : [];
  });
  const choices = useFrameChoices(core, frames, undefined);

  const alertVolume = typeof prefs?.alertVolume === "number" ? prefs.alertVolume : 100;
  const store = (field: string, value: unknown) => attempt(() => settings.write("preferences", { ...(prefs ?? {}), [field]: value }));

  const onSeparator = (e: TargetedEvent<HTMLInputElement>) => {
    const next = separatorFrom(e.currentTarget.value);
    e.currentTarget.value = next;
    if (next !== prefs?.separator) store("separator", next);
  };

  const flags = (group: Group) =>
    FLAGS.filter((f) => f.group === group).map((f) => (
      <label key={f.field} class="setting">
        <input
          type="checkbox"
          checked={f.fallback ? prefs?.[f.field] !== false : prefs?.[f.field] === true}
          onChange={(e) => store(f.field, e.currentTarget.checked)}
        />
        {f.label}
      </label>
    ));

  const choicesOf = (group: string) =>
    CHOICES.filter((c) => c.group === group).map((c) => {
      const on = c.fallback ? prefs?.[c.field] !== false : prefs?.[c.field] === true;
      const options = [
        { value: "off", label: c.off },
        { value: "on", label: c.on },
      ];
      return (
        <label key={c.field} class="setting">
          {c.label}
          <select
            value={on ? "on" : "off"}
            onChange={(e) => {
              const next = e.currentTarget.value === "on";
              e.currentTarget.value = on ? "on" : "off";
              store(c.field, next);
            }}
          >
            {(c.fallback ? options.reverse() : options).map((o) => (
              <option key={o.value} value={o.value}>
                {o.label}
              </option>
            ))}
          </select>
        </label>
      );
    });

  const fontSize = (
    <label class="setting">
      {GAME_TEXT_SIZE}
      <select
        value={String(typeof prefs?.fontSize === "number" ? prefs.fontSize : 12.5)}
        onChange={(e) => store("fontSize", Number(e.currentTarget.value))}
      >
        {FONT_SIZES.map((size) => (
          <option key={size} value={String(size)}>
            {pixels(size)}
          </option>
        ))}
      </select>
    </label>
  );

  const linkedNames = Array.isArray(prefs?.linkedNames)
    ? (prefs.linkedNames as unknown[]).filter((n): n is string => typeof n === "string")
    : [];
  const linkable = [...new Set([...loggedIn.map((n) => n.toLowerCase()), ...linkedNames])];
  const linkedPlay = prefs?.linkedPlay === true;

  const sectionBody = (key: SettingsSection) => {
    switch (key) {
      case "general":
        return (
          <>
            <UpdateSettings version={version} shell={desktop ? shell : undefined} />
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
              {choicesOf("typing")}
              {flags("typing")}
              <InputModeSetting settings={settings} attempt={attempt} />
              {flags("copying")}
            </fieldset>
          </>
        );
      case "audio":
        return windows && sessions ? <MediaSettings core={core} store={sessions} windows={windows} attempt={attempt} /> : null;
      case "display":
        return (
          <>
            <fieldset>
              <legend>{SECTIONS[2].label}</legend>
              {flags("display")}
              {fontSize}
              <label class="setting">
                {THEME}
                <select
                  data-testid="theme"
                  value={theme ?? "system"}
                  onChange={(e) => {
                    const next = e.currentTarget.value;
                    e.currentTarget.value = theme ?? "system";
                    attempt(() => settings.write("theme", next));
                  }}
                >
                  {THEMES.map((t) => (
                    <option key={t.value} value={t.value}>
                      {t.label}
                    </option>
                  ))}
                </select>
              </label>
            </fieldset>
            <fieldset>
              <legend>{COMBAT_OVERLAY}</legend>
              <CombatOverlaySettings prefs={prefs} store={store} />
            </fieldset>
          </>
        );
      case "accessibility":
        return (
          <fieldset>
            <legend>{SECTIONS[3].label}</legend>
            {fontSize}
            {flags("accessibility")}
            <label class="setting">
              <input
                type="checkbox"
                data-testid="quiet-combat"
                checked={prefs?.quietCombat === true}
                disabled={prefs?.screenReader !== true}
                onChange={(e) => store("quietCombat", e.currentTarget.checked)}
              />
              {QUIET_COMBAT}
            </label>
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
        );
      case "windows":
        return (
          <fieldset>
            <legend>{SECTIONS[4].label}</legend>
            <label class="setting">
              <input type="checkbox" checked={linkedPlay} onChange={(e) => store("linkedPlay", e.currentTarget.checked)} />
              {LINKED_PLAY}
            </label>
            {linkedPlay && (
              <div class="linked-names" data-testid="linked-names">
                {linkable.length === 0 && <p class="setting-hint">{NO_LINKABLE}</p>}
                {linkable.map((name) => {
                  const ticked = linkedNames.includes(name);
                  return (
                    <label key={name} class="setting">
                      <input
                        type="checkbox"
                        checked={ticked}
                        disabled={!ticked && linkedNames.length >= MAX_LINKED}
                        onChange={(e) =>
                          store("linkedNames", e.currentTarget.checked ? [...linkedNames, name] : linkedNames.filter((n) => n !== name))
                        }
                      />
                      {shownName(name)}
                    </label>
                  );
                })}
                {linkable.length > 0 && <p class="setting-hint">{LINKED_HINT}</p>}
              </div>
            )}
            {choicesOf("windows")}
            {flags("windows")}
            {desktop && choicesOf("desktop-windows")}
          </fieldset>
        );
      case "frames":
        return (
          <FrameSettingsEditor
            frames={frames}
            choices={choices}
            attempt={attempt}
            edit={(intent) => void core.intent(intent as never)}
            general={{ layout, toggle: (panel) => attempt(() => void core.intent({ op: "dock.toggle", panel } as never)) }}
          />
        );
      case "automation":
        return (
          <fieldset>
            <legend>{SECTIONS[6].label}</legend>
            {flags("automation")}
            <label class="setting">
              {AUTOPILOT_IDLE}
              <select
                value={String(typeof prefs?.autopilotIdle === "number" ? prefs.autopilotIdle : 10)}
                onChange={(e) => store("autopilotIdle", Number(e.currentTarget.value))}
              >
                {IDLE_CHOICES.map((c) => (
                  <option key={c.value} value={String(c.value)}>
                    {c.label}
                  </option>
                ))}
              </select>
            </label>
          </fieldset>
        );
      case "sync":
        return bus ? <BackupSettings core={core} bus={bus} shell={shell} windows={windows} store={sessions} /> : null;
      case "builder":
        return (
          <fieldset>
            <legend>{SECTIONS[8].label}</legend>
            {flags("builder")}
          </fieldset>
        );
      case "about":
        return (
          <section class="version-history" aria-label={VERSION_HISTORY_TITLE}>
            {VERSION_HISTORY.map((entry) => (
              <article key={entry.version}>
                <h3>{entry.version}</h3>
                <ul>
                  {entry.changes.map((change) => (
                    <li key={change}>{change}</li>
                  ))}
                </ul>
              </article>
            ))}
          </section>
        );
    }
  };

  const choose = (key: SettingsSection) => {
    setShown(key);
    tabs.current.get(key)?.focus();
  };
  const onTabKey = (e: TargetedKeyboardEvent<HTMLDivElement>) => {
    const at = SECTIONS.findIndex((s) => s.key === shown);
    const n = SECTIONS.length;
    const next =
      e.key === "ArrowRight" || e.key === "ArrowDown"
        ? (at + 1) % n
        : e.key === "ArrowLeft" || e.key === "ArrowUp"
          ? (at - 1 + n) % n
          : e.key === "Home"
            ? 0
            : e.key === "End"
              ? n - 1
              : -1;
    if (next < 0) return;
    e.preventDefault();
    choose(SECTIONS[next]!.key);
  };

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
        <div class="settings-tabs" role="tablist" aria-label={SECTIONS_LABEL} onKeyDown={onTabKey}>
          {SECTIONS.map((s) => (
            <button
              key={s.key}
              ref={(el) => void (el ? tabs.current.set(s.key, el) : tabs.current.delete(s.key))}
              type="button"
              role="tab"
              id={`settings-tab-${s.key}`}
              aria-selected={shown === s.key}
              aria-controls={`settings-panel-${s.key}`}
              tabIndex={shown === s.key ? 0 : -1}
              data-testid={`settings-tab-${s.key}`}
              onClick={() => setShown(s.key)}
            >
              {s.label}
            </button>
          ))}
        </div>
        <div
          class="settings-panel"
          role="tabpanel"
          id={`settings-panel-${shown}`}
          aria-labelledby={`settings-tab-${shown}`}
          tabIndex={0}
          data-testid={`settings-panel-${shown}`}
        >
          {sectionBody(shown)}
        </div>
        <div class="setting-buttons">
          <button type="button" onClick={onClose}>
            {DONE}
          </button>
        </div>
      </div>
    </ToolWindow>
  );
}
