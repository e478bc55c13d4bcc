// The Aliases tab: the profile's aliases, narrowed by a search and a group, each with its
// word, commands, group and conditions. Every change saves the whole profile.

import type { TargetedClipboardEvent } from "preact";
import { useId } from "preact/hooks";
import type { AliasItem, AutomationProfile, AutomationStoreDoc } from "../../core/events";
import type { IntentSink } from "../../core/intents";
import { ConditionsEditor, ReferenceSuggestions } from "./ConditionsEditor";
import { routeFromGameAlias } from "./aliasPaste";
import { Area, Field, Hint } from "./fields";
import { GROUP_LIMIT, GroupFilterBar, groupOf, GroupSuggestions, useGroupFilter } from "./GroupFilter";
import {
  ALIAS_COMMANDS,
  ALIAS_COMMANDS_PLACEHOLDER,
  ALIAS_GROUP,
  ALIAS_GROUP_PLACEHOLDER,
  ALIAS_WORD,
  ALIAS_WORD_PLACEHOLDER,
  ALIASES_HINT,
  DELETE_ALIAS,
  GROUP_PAUSED,
  NEW_ALIAS,
  NO_ALIASES_MATCH,
  OPTIONAL,
  OTHERWISE,
  SEARCH_ALIASES,
} from "./strings";

const noWhiteSpace = (text: string) => text.replace(/\s+/g, "");

interface Props {
  store: AutomationStoreDoc;
  profile: AutomationProfile;
  core: IntentSink;
  attempt: (action: () => void) => void;
  save: (profile: AutomationProfile) => void;
}

/**
 * Into an empty or wholly selected commands box, a pasted game-alias route arrives as the
 * client's command list.
 */
function pasteRoute(e: TargetedClipboardEvent<HTMLTextAreaElement>) {
  const box = e.currentTarget;
  const whole = box.value === "" || (box.selectionStart === 0 && box.selectionEnd === box.value.length);
  const route = whole ? routeFromGameAlias(e.clipboardData?.getData("text/plain") ?? "") : null;
  if (route === null) return;
  e.preventDefault();
  box.value = route;
  box.dispatchEvent(new Event("input", { bubbles: true }));
}

export function AliasesTab({ store, profile, core, attempt, save }: Props) {
  const filter = useGroupFilter(profile.aliases.map(groupOf), profile.pausedGroups?.aliases ?? []);
  const id = useId();
  const shown = profile.aliases
    .map((alias, index) => ({ alias, index }))
    .filter(({ alias }) => filter.shows(groupOf(alias), [alias.word, alias.expansion]));

  const setAliases = (aliases: AliasItem[]) => save({ ...profile, aliases });
  const change = (index: number, patch: Partial<AliasItem>) =>
    setAliases(profile.aliases.map((a, i) => (i === index ? { ...a, ...patch } : a)));
  const remove = (index: number) => setAliases(profile.aliases.filter((_, i) => i !== index));
  const add = () => {
    filter.setSearch("");
    setAliases([...profile.aliases, { word: "", expansion: "", ...(filter.selected !== null ? { group: filter.selected } : {}) }]);
  };
  const pause = (group: string, on: boolean) =>
    attempt(() => void core.intent({ op: "automation.group", id: profile.id, kind: "aliases", group, paused: on }));

  return (
    <div class="aliases-tab">
      <Hint text={ALIASES_HINT} />
      <GroupFilterBar filter={filter} searchLabel={SEARCH_ALIASES} testId="alias" onPause={pause} />
      <GroupSuggestions id={`${id}-groups`} groups={filter.groups} />
      <ReferenceSuggestions id={`${id}-refs`} store={store} profile={profile} />
      {shown.length === 0 ? (
        <p class="profiles-note" data-testid="no-aliases">
          {NO_ALIASES_MATCH}
        </p>
      ) : (
        <ul class="item-list">
          {shown.map(({ alias, index }) => (
            <li key={alias.id ?? index} class="alias" data-testid="alias">
              <div class="alias-row">
                <Field
                  class="alias-word"
                  aria-label={ALIAS_WORD}
                  placeholder={ALIAS_WORD_PLACEHOLDER}
                  value={alias.word}
                  clean={noWhiteSpace}
                  onCommit={(word) => change(index, { word })}
                />
                <Area
                  class="alias-commands"
                  aria-label={ALIAS_COMMANDS}
                  placeholder={ALIAS_COMMANDS_PLACEHOLDER}
                  rows={2}
                  value={alias.expansion}
                  onCommit={(expansion) => change(index, { expansion })}
                  onPaste={pasteRoute}
                />
                <Field
                  class="alias-group"
                  aria-label={ALIAS_GROUP}
                  placeholder={ALIAS_GROUP_PLACEHOLDER}
                  list={`${id}-groups`}
                  maxLength={GROUP_LIMIT}
                  value={alias.group ?? ""}
                  commitOn="blur"
                  onCommit={(group) => {
                    const { group: _old, ...rest } = alias;
                    const trimmed = group.trim();
                    setAliases(profile.aliases.map((a, i) => (i === index ? (trimmed ? { ...rest, group: trimmed } : rest) : a)));
                  }}
                />
                {filter.isPaused(groupOf(alias)) && <span class="group-paused">{GROUP_PAUSED}</span>}
                <button type="button" class="profiles-remove" aria-label={DELETE_ALIAS} title={DELETE_ALIAS} onClick={() => remove(index)}>
                  ✕
                </button>
              </div>
              <ConditionsEditor
                conditions={alias.conditions ?? []}
                suggestions={`${id}-refs`}
                onChange={(conditions) => change(index, { conditions })}
              />
              {(alias.conditions?.length ?? 0) > 0 && (
                <label class="alias-otherwise">
                  <span>
                    {OTHERWISE} <span class="profiles-note">{OPTIONAL}</span>
                  </span>
                  <Area rows={2} value={alias.otherwise ?? ""} onCommit={(otherwise) => change(index, { otherwise })} />
                </label>
              )}
            </li>
          ))}
        </ul>
      )}
      <button type="button" onClick={add}>
        {NEW_ALIAS}
      </button>
    </div>
  );
}
