// The Aliases tab: the profile's aliases, narrowed by a search and a group, each with its
// word, commands, group and conditions. Every change saves the whole profile.

import type { TargetedClipboardEvent } from "preact";
import { useId, useState } from "preact/hooks";
import type { AliasItem, AutomationProfile, AutomationStoreDoc } from "../../core/events";
import type { IntentSink } from "../../core/intents";
import { ConditionsEditor } from "./ConditionsEditor";
import { routeFromGameAlias } from "./aliasPaste";
import { Area, Field, Hint } from "./fields";
import { EVERYONE } from "./ProfileBar";
import {
  ALIAS_COMMANDS,
  ALIAS_COMMANDS_PLACEHOLDER,
  ALIAS_GROUP,
  ALIAS_GROUP_PLACEHOLDER,
  ALIAS_WORD,
  ALIAS_WORD_PLACEHOLDER,
  ALIASES_HINT,
  ALL_GROUPS,
  DELETE_ALIAS,
  GROUP_LABEL,
  GROUP_PAUSED,
  LIVE_NAMES,
  liveReference,
  NEW_ALIAS,
  NO_ALIASES_MATCH,
  OPTIONAL,
  OTHERWISE,
  PAUSE_GROUP,
  PAUSED_MARK,
  RESUME_GROUP,
  SEARCH_ALIASES,
  UNGROUPED,
  variableReference,
} from "./strings";

/** The group selector's values besides a group's own ("g:" and its name). */
const ALL = "all";
const NO_GROUP = "ungrouped";
/** The longest group name. */
const GROUP_LIMIT = 50;

const groupOf = (alias: AliasItem) => (alias.group ?? "").trim();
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
  const [search, setSearch] = useState("");
  const [filter, setFilter] = useState(ALL);
  const id = useId();

  const paused = profile.pausedGroups?.aliases ?? [];
  const isPaused = (group: string) => group !== "" && paused.includes(group);
  const groups = [...new Set(profile.aliases.map(groupOf).filter((g) => g !== ""))].sort((a, b) => a.localeCompare(b));
  const selectedGroup = filter.startsWith("g:") && groups.includes(filter.slice(2)) ? filter.slice(2) : null;
  const shownFilter = selectedGroup !== null || filter === NO_GROUP ? filter : ALL;

  const needle = search.trim().toLowerCase();
  const shown = profile.aliases
    .map((alias, index) => ({ alias, index }))
    .filter(({ alias }) => {
      const group = groupOf(alias);
      if (shownFilter === NO_GROUP && group !== "") return false;
      if (selectedGroup !== null && group !== selectedGroup) return false;
      if (!needle) return true;
      return [group, alias.word, alias.expansion].some((text) => (text ?? "").toLowerCase().includes(needle));
    });

  const setAliases = (aliases: AliasItem[]) => save({ ...profile, aliases });
  const change = (index: number, patch: Partial<AliasItem>) =>
    setAliases(profile.aliases.map((a, i) => (i === index ? { ...a, ...patch } : a)));
  const remove = (index: number) => setAliases(profile.aliases.filter((_, i) => i !== index));
  const add = () => {
    setSearch("");
    setAliases([...profile.aliases, { word: "", expansion: "", ...(selectedGroup !== null ? { group: selectedGroup } : {}) }]);
  };
  const pause = (group: string, on: boolean) =>
    attempt(() => void core.intent({ op: "automation.group", id: profile.id, kind: "aliases", group, paused: on }));

  // The references the conditions suggest: live values, this profile's variables and Everyone's it does not redefine.
  const own = profile.variables.map((v) => v.name);
  const everyone = profile.id === EVERYONE ? [] : (store.profiles.find((p) => p.id === EVERYONE)?.variables.map((v) => v.name) ?? []);
  const variables = [...own, ...everyone.filter((n) => !own.some((o) => o.toLowerCase() === n.toLowerCase()))];

  return (
    <div class="aliases-tab">
      <Hint text={ALIASES_HINT} />
      <div class="filter-bar">
        <input
          type="search"
          aria-label={SEARCH_ALIASES}
          placeholder={SEARCH_ALIASES}
          data-testid="alias-search"
          value={search}
          onInput={(e) => setSearch(e.currentTarget.value)}
        />
        <select
          aria-label={GROUP_LABEL}
          data-testid="alias-group-filter"
          value={shownFilter}
          onChange={(e) => setFilter(e.currentTarget.value)}
        >
          <option value={ALL}>{ALL_GROUPS}</option>
          <option value={NO_GROUP}>{UNGROUPED}</option>
          {groups.map((g) => (
            <option key={g} value={`g:${g}`}>
              {isPaused(g) ? `${g}${PAUSED_MARK}` : g}
            </option>
          ))}
        </select>
        {selectedGroup !== null && (
          <button type="button" onClick={() => pause(selectedGroup, !isPaused(selectedGroup))}>
            {isPaused(selectedGroup) ? RESUME_GROUP : PAUSE_GROUP}
          </button>
        )}
      </div>
      <datalist id={`${id}-groups`}>
        {groups.map((g) => (
          <option key={g} value={g} />
        ))}
      </datalist>
      <datalist id={`${id}-refs`}>
        {LIVE_NAMES.map(([name, label]) => (
          <option key={name} value={liveReference(name)} label={label} />
        ))}
        {variables.map((name) => (
          <option key={`var.${name}`} value={variableReference(name)} />
        ))}
      </datalist>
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
                {isPaused(groupOf(alias)) && <span class="group-paused">{GROUP_PAUSED}</span>}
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
