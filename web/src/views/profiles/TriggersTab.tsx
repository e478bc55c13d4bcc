// The Triggers tab: the profile's triggers in execution order, narrowed by a search and a
// group, each with its enable box, name and what it watches; "Edit" opens the trigger
// editor in place of the list. Every change saves the whole profile (typing after a
// pause, see bufferedList.ts).

import { useId, useRef, useState } from "preact/hooks";
import type { AutomationProfile, AutomationStoreDoc } from "../../core/events";
import type { IntentSink } from "../../core/intents";
import { useBufferedList } from "./bufferedList";
import { ReferenceSuggestions } from "./ConditionsEditor";
import { Hint } from "./fields";
import { GroupFilterBar, groupOf, GroupSuggestions, useGroupFilter } from "./GroupFilter";
import { EVERYONE } from "./ProfileBar";
import type { OpenWindow } from "./RecentLines";
import {
  DELETE_TRIGGER,
  EDIT,
  GROUP_PAUSED_PREFIX,
  GROUP_SEPARATOR,
  MOVE_TRIGGER_DOWN,
  MOVE_TRIGGER_UP,
  NEW_TRIGGER,
  NO_TRIGGERS_MATCH,
  RESTORE_TRIGGERS,
  SEARCH_TRIGGERS,
  TRIGGER_ENABLED,
  TRIGGERS_HINT,
  UNNAMED_TRIGGER,
  WHEN_PREFIX,
} from "./strings";
import { TriggerEditor } from "./TriggerEditor";
import { TriggerHelp } from "./TriggerHelp";
import { BUILT_IN_TRIGGERS, describeEvent, eventOf, newItemId, newTrigger, type Trigger } from "./triggerRules";

interface Props {
  store: AutomationStoreDoc;
  profile: AutomationProfile;
  core: IntentSink;
  attempt: (action: () => void) => void;
  save: (profile: AutomationProfile) => void;
  /** The names of the logged-in characters. */
  characters: readonly string[];
  /** The open character windows, for the recent-lines picker. */
  windows: readonly OpenWindow[];
  focusedSession: string | null;
  /** The buffs on the watched-buffs checklist. */
  checklist: readonly string[];
}

/** How the tab tells triggers apart: the id, or the place for one the core has not given an id yet. */
const keyOf = (trigger: Trigger, index: number) => (typeof trigger.id === "string" && trigger.id ? trigger.id : `#${index}`);

export function TriggersTab({ store, profile, core, attempt, save, characters, windows, focusedSession, checklist }: Props) {
  const latest = useRef(profile);
  latest.current = profile;
  const list = useBufferedList(profile.triggers as Trigger[], (triggers) => save({ ...latest.current, triggers }));
  const triggers = list.items;
  const filter = useGroupFilter(triggers.map(groupOf), profile.pausedGroups?.triggers ?? []);
  const [open, setOpen] = useState<string | null>(null);
  const id = useId();

  const rows = triggers
    .map((trigger, index) => ({ trigger, index, description: describeEvent(eventOf(trigger)) }))
    .filter(({ trigger, description }) => filter.shows(groupOf(trigger), [trigger.name, description]));

  const change = (index: number, next: Trigger, typed = false) =>
    list.edit(
      triggers.map((t, i) => (i === index ? next : t)),
      typed,
    );
  const move = (index: number, by: number) => {
    const next = [...triggers];
    const [trigger] = next.splice(index, 1);
    next.splice(index + by, 0, trigger!);
    list.edit(next);
  };
  const add = () => {
    const trigger = newTrigger(newItemId(), filter.selected);
    filter.setSearch("");
    list.edit([...triggers, trigger]);
    setOpen(trigger.id!);
  };
  const pause = (group: string, paused: boolean) => {
    list.flush();
    attempt(() => void core.intent({ op: "automation.group", id: profile.id, kind: "triggers", group, paused }));
  };
  const restore = () => {
    list.flush();
    attempt(() => void core.intent({ op: "automation.triggers.restore" }));
  };

  const editing = open === null ? -1 : triggers.findIndex((t, i) => keyOf(t, i) === open);
  if (editing >= 0) {
    const scripts = [
      ...(store.profiles.find((p) => p.id === EVERYONE)?.scripts ?? []),
      ...(profile.id === EVERYONE ? [] : (profile.scripts ?? [])),
    ].map((s) => s.name);
    return (
      <div class="triggers-tab" onFocusOut={list.flush}>
        <GroupSuggestions id={`${id}-groups`} groups={filter.groups} />
        <ReferenceSuggestions id={`${id}-refs`} store={store} profile={profile} />
        <TriggerEditor
          key={open}
          trigger={triggers[editing]!}
          change={(next, typed) => change(editing, next, typed)}
          onDone={() => {
            list.flush();
            setOpen(null);
          }}
          characters={characters}
          scripts={scripts}
          checklist={checklist}
          groupSuggestions={`${id}-groups`}
          referenceSuggestions={`${id}-refs`}
          core={core}
          attempt={attempt}
          windows={windows}
          focusedSession={focusedSession}
        />
      </div>
    );
  }

  const missingBuiltIn = profile.id === EVERYONE && BUILT_IN_TRIGGERS.some((stock) => !triggers.some((t) => t.id === stock));

  return (
    <div class="triggers-tab">
      <Hint text={TRIGGERS_HINT} />
      <TriggerHelp />
      <GroupFilterBar filter={filter} searchLabel={SEARCH_TRIGGERS} testId="trigger" onPause={pause} />
      {rows.length === 0 ? (
        <p class="profiles-note" data-testid="no-triggers">
          {NO_TRIGGERS_MATCH}
        </p>
      ) : (
        <ul class="item-list">
          {rows.map(({ trigger, index, description }) => {
            const group = groupOf(trigger);
            return (
              <li key={keyOf(trigger, index)} class="trigger-row" data-testid="trigger">
                <input
                  type="checkbox"
                  aria-label={TRIGGER_ENABLED}
                  checked={trigger.enabled !== false}
                  onChange={(e) => change(index, { ...trigger, enabled: e.currentTarget.checked })}
                />
                <div class="trigger-summary">
                  <span class="trigger-title">{trigger.name || UNNAMED_TRIGGER}</span>
                  <span class="trigger-description" data-testid="trigger-description">
                    {group && group + GROUP_SEPARATOR}
                    {filter.isPaused(group) && GROUP_PAUSED_PREFIX}
                    {WHEN_PREFIX + description}
                  </span>
                </div>
                <button type="button" onClick={() => setOpen(keyOf(trigger, index))}>
                  {EDIT}
                </button>
                <button
                  type="button"
                  aria-label={MOVE_TRIGGER_UP}
                  title={MOVE_TRIGGER_UP}
                  disabled={!filter.unfiltered || index === 0}
                  onClick={() => move(index, -1)}
                >
                  ↑
                </button>
                <button
                  type="button"
                  aria-label={MOVE_TRIGGER_DOWN}
                  title={MOVE_TRIGGER_DOWN}
                  disabled={!filter.unfiltered || index === triggers.length - 1}
                  onClick={() => move(index, 1)}
                >
                  ↓
                </button>
                <button
                  type="button"
                  class="profiles-remove"
                  aria-label={DELETE_TRIGGER}
                  title={DELETE_TRIGGER}
                  onClick={() => list.edit(triggers.filter((_, i) => i !== index))}
                >
                  ✕
                </button>
              </li>
            );
          })}
        </ul>
      )}
      <div class="profiles-panel-buttons">
        <button type="button" onClick={add}>
          {NEW_TRIGGER}
        </button>
        {missingBuiltIn && (
          <button type="button" onClick={restore}>
            {RESTORE_TRIGGERS}
          </button>
        )}
      </div>
    </div>
  );
}
