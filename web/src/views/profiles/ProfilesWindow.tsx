// The Profiles tool window: the automation profiles, one tab per kind of item. It draws
// the core's automation state and sends automation intents; every edit replaces the whole
// profile in the core, which answers it normalised.

import { useId, useState } from "preact/hooks";
import type { AutomationProfile } from "../../core/events";
import type { IntentSink } from "../../core/intents";
import type { ScriptRunner } from "../../platform/lua";
import { type AutomationStore, useAutomation } from "../automation";
import { type SettingsStore, useSetting } from "../settings";
import { ToolWindow } from "../tool-windows";
import { AliasesTab } from "./AliasesTab";
import { AutopilotTab } from "./AutopilotTab";
import { KeysTab } from "./KeysTab";
import { EVERYONE, ProfileBar } from "./ProfileBar";
import type { OpenWindow } from "./RecentLines";
import { RequestsTab } from "./RequestsTab";
import { ScriptsTab } from "./ScriptsTab";
import { LATER, PROFILES, type TabName, TABS } from "./strings";
import { TriggersTab } from "./TriggersTab";
import { VariablesTab } from "./VariablesTab";
import "./profiles.css";

export interface ProfilesWindowProps {
  core: IntentSink;
  automation: AutomationStore;
  /** The settings documents (the watched-buffs checklist of the frame settings). */
  settings: SettingsStore;
  /** The focused character window's session; the window starts on its character's profile. */
  focusedSession: string | null;
  /** The open character windows in window order (their recent lines make triggers). */
  windows?: readonly OpenWindow[];
  onClose: () => void;
  /** Runs an action that sends intents; a failure's message shows as a banner. */
  attempt: (action: () => void) => void;
  /** The main window's script runner, for the Scripts tab's test bench. */
  scripts?: ScriptRunner;
}

/** The names on the watched-buffs checklist: the buffs watched on everyone, then on the tank. */
function checklistOf(frames: unknown): string[] {
  const buffs = (frames as { buffs?: Record<string, unknown> } | null)?.buffs;
  return ["everyone", "tank"].flatMap((list) => {
    const names = buffs?.[list];
    return Array.isArray(names) ? names.filter((n): n is string => typeof n === "string") : [];
  });
}

export function ProfilesWindow({
  core,
  automation,
  settings,
  focusedSession,
  windows = [],
  onClose,
  attempt,
  scripts,
}: ProfilesWindowProps) {
  const state = useAutomation(automation);
  const frames = useSetting<unknown>(settings, "frames");
  const [selected, setSelected] = useState<string>(() => state.characters.find((c) => c.session === focusedSession)?.profile ?? EVERYONE);
  const [tab, setTab] = useState<TabName>("Triggers");
  const id = useId();

  const profiles = state.store.profiles;
  const profile = profiles.find((p) => p.id === selected) ?? profiles.find((p) => p.id === EVERYONE) ?? profiles[0];

  const save = (next: AutomationProfile): AutomationProfile | null => {
    let saved: AutomationProfile | null = null;
    attempt(() => {
      const answer = core.intent({ op: "automation.profile.update", profile: next }) as { profile?: AutomationProfile };
      saved = answer?.profile ?? null;
    });
    return saved;
  };

  const body = () => {
    if (!profile) return null;
    const later = LATER[tab];
    if (later) return <p class="profiles-note">{later}</p>;
    const characters = state.characters.map((c) => c.name);
    switch (tab) {
      case "Triggers":
        return (
          <TriggersTab
            key={profile.id}
            store={state.store}
            profile={profile}
            core={core}
            attempt={attempt}
            save={save}
            characters={characters}
            windows={windows}
            focusedSession={focusedSession}
            checklist={checklistOf(frames)}
          />
        );
      case "Keys":
        return <KeysTab keys={state.store.keys} core={core} attempt={attempt} characters={characters} />;
      case "Aliases":
        return <AliasesTab key={profile.id} store={state.store} profile={profile} core={core} attempt={attempt} save={save} />;
      case "Variables":
        return <VariablesTab key={profile.id} profile={profile} save={save} />;
      case "Autopilot":
        return (
          <AutopilotTab
            key={profile.id}
            store={state.store}
            profile={profile}
            characters={state.characters}
            core={core}
            attempt={attempt}
            save={save}
          />
        );
      case "Requests":
        return <RequestsTab key={profile.id} profile={profile} save={save} />;
      case "Scripts":
        return <ScriptsTab key={profile.id} profile={profile} save={save} runner={scripts} />;
      default:
        return null;
    }
  };

  return (
    <ToolWindow id="profiles" title={PROFILES} core={core} onClose={onClose} testId="profiles-window" minWidth={420} minHeight={300}>
      <div class="profiles-window">
        <div class="profiles-tabs" role="tablist" aria-label={PROFILES}>
          {TABS.map((name) => (
            <button
              key={name}
              type="button"
              role="tab"
              id={`${id}-${name}`}
              aria-selected={tab === name}
              aria-controls={`${id}-panel`}
              data-testid="profiles-tab"
              onClick={() => setTab(name)}
            >
              {name}
            </button>
          ))}
        </div>
        <div class="profiles-panel-body" role="tabpanel" id={`${id}-panel`} aria-labelledby={`${id}-${tab}`}>
          {tab !== "Keys" && profile && (
            <ProfileBar state={state} profile={profile} core={core} attempt={attempt} save={save} select={setSelected} />
          )}
          {body()}
        </div>
      </div>
    </ToolWindow>
  );
}
