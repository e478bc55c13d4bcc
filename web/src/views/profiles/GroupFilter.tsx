// The filter bar of the Triggers and Aliases tabs: a search over each item's group, name
// and description, a group selector ("All groups", "Ungrouped", each group in alphabetical
// order, paused ones marked) and, while a group is selected, pausing or resuming it.

import { useState } from "preact/hooks";
import { ALL_GROUPS, GROUP_LABEL, PAUSE_GROUP, PAUSED_MARK, RESUME_GROUP, UNGROUPED } from "./strings";

/** The group selector's values besides a group's own ("g:" and its name). */
const ALL = "all";
const NO_GROUP = "ungrouped";

/** An item's group: its `group` trimmed; "" for none. */
export const groupOf = (item: { group?: unknown }) => (typeof item.group === "string" ? item.group.trim() : "");

/** The longest group name. */
export const GROUP_LIMIT = 50;

export interface GroupFilter {
  search: string;
  setSearch: (search: string) => void;
  /** The selector's value ("all", "ungrouped" or "g:" and a group). */
  value: string;
  setValue: (value: string) => void;
  /** The groups of the items, in alphabetical order. */
  groups: string[];
  /** The group selected, or null for all groups or the ungrouped items. */
  selected: string | null;
  isPaused: (group: string) => boolean;
  /** Whether the item with this group and these texts (its name, description, …) shows. */
  shows: (group: string, texts: ReadonlyArray<string | undefined>) => boolean;
  /** True while neither a group choice nor a search narrows the list. */
  unfiltered: boolean;
}

/** The filter's state over the items' groups and the profile's paused groups of that kind. */
export function useGroupFilter(itemGroups: readonly string[], paused: readonly string[]): GroupFilter {
  const [search, setSearch] = useState("");
  const [chosen, setValue] = useState(ALL);
  const groups = [...new Set(itemGroups.filter((g) => g !== ""))].sort((a, b) => a.localeCompare(b));
  const selected = chosen.startsWith("g:") && groups.includes(chosen.slice(2)) ? chosen.slice(2) : null;
  // A group that no item has any more falls back to all groups.
  const value = selected !== null || chosen === NO_GROUP ? chosen : ALL;
  const needle = search.trim().toLowerCase();
  return {
    search,
    setSearch,
    value,
    setValue,
    groups,
    selected,
    isPaused: (group) => group !== "" && paused.includes(group),
    shows: (group, texts) => {
      if (value === NO_GROUP && group !== "") return false;
      if (selected !== null && group !== selected) return false;
      return !needle || [group, ...texts].some((text) => (text ?? "").toLowerCase().includes(needle));
    },
    unfiltered: value === ALL && needle === "",
  };
}

interface BarProps {
  filter: GroupFilter;
  /** The search field's label and placeholder. */
  searchLabel: string;
  /** The test ids' start: "<testId>-search", "<testId>-group-filter". */
  testId: string;
  onPause: (group: string, paused: boolean) => void;
}

export function GroupFilterBar({ filter, searchLabel, testId, onPause }: BarProps) {
  const { selected } = filter;
  return (
    <div class="filter-bar">
      <input
        type="search"
        aria-label={searchLabel}
        placeholder={searchLabel}
        data-testid={`${testId}-search`}
        value={filter.search}
        onInput={(e) => filter.setSearch(e.currentTarget.value)}
      />
      <select
        aria-label={GROUP_LABEL}
        data-testid={`${testId}-group-filter`}
        value={filter.value}
        onChange={(e) => filter.setValue(e.currentTarget.value)}
      >
        <option value={ALL}>{ALL_GROUPS}</option>
        <option value={NO_GROUP}>{UNGROUPED}</option>
        {filter.groups.map((g) => (
          <option key={g} value={`g:${g}`}>
            {filter.isPaused(g) ? `${g}${PAUSED_MARK}` : g}
          </option>
        ))}
      </select>
      {selected !== null && (
        <button type="button" onClick={() => onPause(selected, !filter.isPaused(selected))}>
          {filter.isPaused(selected) ? RESUME_GROUP : PAUSE_GROUP}
        </button>
      )}
    </div>
  );
}

/** The suggestions of a group field: the groups there are. */
export function GroupSuggestions({ id, groups }: { id: string; groups: readonly string[] }) {
  return (
    <datalist id={id}>
      {groups.map((g) => (
        <option key={g} value={g} />
      ))}
    </datalist>
  );
}
