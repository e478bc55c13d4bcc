// The Library window: the game world's items and creatures from the focused character's data
// source (a builder's private export includes hidden entries), searched with the core's
// filters and orders; details with their sources, links between entries with a back stack,
// and "Show on map" for a creature's or a source's room.

import { useEffect, useRef, useState } from "preact/hooks";
import type { LibraryStatus } from "../../core/events";
import type { IntentSink, LibraryItemRow, LibraryMobRow, LibraryPage } from "../../core/intents";
import type { EventBus } from "../../platform/eventBus";
import { ToolWindow } from "../tool-windows";
import {
  ANY,
  BACK,
  CLASS,
  CLOSE_LIBRARY,
  FILTERS,
  LIBRARY_TABS,
  LIBRARY_TITLE,
  type LibraryWindowTab,
  MAX_LEVEL,
  MIN_LEVEL,
  PICK_AN_ENTRY,
  REFRESH_LIBRARY,
  searchLabel,
  SHOW_ON_MAP,
  SLOT,
  STAT,
  TYPE,
  ZONE,
} from "./strings";
import { LibraryDetailBody, type LibraryEntryDetail, type LibraryLink } from "./LibraryDetailBody";
import "./library.css";

export interface LibraryWindowProps {
  core: IntentSink;
  bus: EventBus<unknown>;
  onClose: () => void;
  /** Opens the map window on this room (its zone view, the room picked). */
  onShowRoom: (room: number) => void;
}

interface Choice {
  value: string | number;
  label: string;
}

interface Choices {
  slots: Choice[];
  types: Choice[];
  classes: Choice[];
  stats: Choice[];
  zones: Choice[];
}

type Detail = LibraryEntryDetail;

type Selection = LibraryLink;

/** The item filters and the creature filters; "" is no filter. */
interface Filters {
  text: string;
  slot: string;
  type: string;
  cls: string;
  stat: string;
  zone: string;
  maxLevel: string;
  minLevel: string;
}

const NO_FILTERS: Filters = { text: "", slot: "", type: "", cls: "", stat: "", zone: "", maxLevel: "", minLevel: "" };

interface Kept {
  tab: LibraryWindowTab;
  selection: Selection | null;
  filters: Filters;
  scroll: number;
}

const STORE = "source" as const;

const message = (e: unknown) => (e instanceof Error ? e.message : String(e));
const level = (text: string): number | undefined => {
  const n = Number(text);
  return text.trim() !== "" && Number.isInteger(n) ? n : undefined;
};

/** The search intent of a tab with its filters; empty filters are left out. */
export function searchIntent(tab: LibraryWindowTab, f: Filters): Record<string, unknown> {
  const zone = f.zone ? Number(f.zone) : undefined;
  const common = { store: STORE, ...(f.text.trim() ? { text: f.text.trim() } : {}), ...(zone !== undefined ? { zone } : {}) };
  if (tab === "Creatures") {
    const min = level(f.minLevel);
    const max = level(f.maxLevel);
    return {
      op: "library.mobs",
      ...common,
      ...(min !== undefined ? { minLevel: min } : {}),
      ...(max !== undefined ? { maxLevel: max } : {}),
    };
  }
  const max = level(f.maxLevel);
  return {
    op: "library.items",
    ...common,
    ...(f.slot ? { slot: f.slot } : {}),
    ...(f.type ? { type: f.type } : {}),
    ...(f.cls ? { cls: f.cls } : {}),
    ...(f.stat ? { stat: f.stat } : {}),
    ...(max !== undefined ? { maxLevel: max } : {}),
  };
}

export function LibraryWindow({ core, bus, onClose, onShowRoom }: LibraryWindowProps) {
  const [tab, setTab] = useState<LibraryWindowTab>("Items");
  const [filters, setFilters] = useState<Filters>(NO_FILTERS);
  const [selection, setSelection] = useState<Selection | null>(null);
  const [back, setBack] = useState<Kept[]>([]);
  const [status, setStatus] = useState<LibraryStatus | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [tick, setTick] = useState(0);
  const list = useRef<HTMLDivElement>(null);

  const ask = (doc: object): unknown => core.intent(doc as Parameters<IntentSink["intent"]>[0]);
  const load = (fresh: boolean) => {
    try {
      ask({ op: "library.load", ...(fresh ? { fresh: true } : {}) });
    } catch (e) {
      setFailure(message(e));
    }
  };

  useEffect(() => {
    const off = bus.subscribe((event) => {
      const e = event as { type?: string } & LibraryStatus;
      if (e?.type === "mapSource") {
        // Another data source: its Library is loaded afresh and what was shown no longer applies.
        setSelection(null);
        setBack([]);
        load(false);
        return;
      }
      if (e?.type !== "library" || e.store !== STORE) return;
      setStatus(e);
      setFailure(null);
      setTick((n) => n + 1);
    });
    load(false);
    return off;
  }, [bus, core]);

  let searchFailure: string | null = null;
  const search = <T,>(doc: object): T | null => {
    try {
      return ask(doc) as T;
    } catch (e) {
      searchFailure = message(e);
      return null;
    }
  };
  void tick;
  const ready = !!status?.built || status?.status === "ready";
  const choices = ready ? search<Choices>({ op: "library.choices", store: STORE }) : null;
  const page = ready ? search<LibraryPage<LibraryItemRow | LibraryMobRow>>(searchIntent(tab, filters)) : null;
  const detail =
    ready && selection
      ? search<Detail>({ op: selection.kind === "mob" ? "library.mob" : "library.item", vnum: selection.vnum, store: STORE })
      : null;
  const shownFailure = failure ?? (status?.status === "ready" ? searchFailure : null);

  const setFilter = (key: keyof Filters) => (value: string) => setFilters({ ...filters, [key]: value });
  const follow = (link: Selection) => {
    setBack([...back, { tab, selection, filters, scroll: list.current?.scrollTop ?? 0 }]);
    setTab(link.kind === "mob" ? "Creatures" : "Items");
    setFilters(NO_FILTERS);
    setSelection(link);
  };
  const goBack = () => {
    const kept = back[back.length - 1];
    if (!kept) return;
    setBack(back.slice(0, -1));
    setTab(kept.tab);
    setFilters(kept.filters);
    setSelection(kept.selection);
    requestAnimationFrame?.(() => {
      if (list.current) list.current.scrollTop = kept.scroll;
    });
  };

  const select = (label: string, key: keyof Filters, options: Choice[] | undefined) =>
    options &&
    options.length > 0 && (
      <label class="library-filter">
        {label}
        <select data-testid={`library-filter-${key}`} value={filters[key]} onChange={(e) => setFilter(key)(e.currentTarget.value)}>
          <option value="">{ANY}</option>
          {options.map((o) => (
            <option key={String(o.value)} value={String(o.value)}>
              {o.label}
            </option>
          ))}
        </select>
      </label>
    );
  const levelInput = (label: string, key: "minLevel" | "maxLevel") => (
    <label class="library-filter">
      {label}
      <input
        type="number"
        min={0}
        step={1}
        data-testid={`library-filter-${key}`}
        value={filters[key]}
        onInput={(e) => setFilter(key)(e.currentTarget.value)}
      />
    </label>
  );

  const itemRows = tab === "Items" ? ((page?.rows ?? []) as LibraryItemRow[]) : [];
  const mobRows = tab === "Creatures" ? ((page?.rows ?? []) as LibraryMobRow[]) : [];
  const firstRoom = detail?.rooms?.[0];

  return (
    <ToolWindow id="library" title={LIBRARY_TITLE} core={core} onClose={onClose} minWidth={520} minHeight={360} testId="library-window">
      <div class="library-window">
        <div class="library-toolbar">
          <div class="library-tabs" role="tablist">
            {LIBRARY_TABS.map((t) => (
              <button
                key={t}
                type="button"
                role="tab"
                aria-selected={tab === t}
                data-testid={`library-window-tab-${t.toLowerCase()}`}
                onClick={() => {
                  setTab(t);
                  setSelection(null);
                  setBack([]);
                }}
              >
                {t}
              </button>
            ))}
          </div>
          <button type="button" data-testid="library-window-refresh" onClick={() => load(true)}>
            {REFRESH_LIBRARY}
          </button>
          <button type="button" data-testid="library-window-close" onClick={onClose}>
            {CLOSE_LIBRARY}
          </button>
        </div>
        {status && (
          <p class="library-status" role="status" data-testid="library-window-status">
            {status.statusText}
          </p>
        )}
        {shownFailure && (
          <p class="library-error" role="alert">
            {shownFailure}
          </p>
        )}
        <div class="library-filters" role="group" aria-label={FILTERS}>
          <input
            type="search"
            data-testid="library-window-search"
            aria-label={searchLabel(tab)}
            placeholder={searchLabel(tab)}
            value={filters.text}
            onInput={(e) => setFilter("text")(e.currentTarget.value)}
          />
          {tab === "Items" && (
            <>
              {select(SLOT, "slot", choices?.slots)}
              {select(TYPE, "type", choices?.types)}
              {levelInput(MAX_LEVEL, "maxLevel")}
              {select(CLASS, "cls", choices?.classes)}
              {select(STAT, "stat", choices?.stats)}
            </>
          )}
          {tab === "Creatures" && (
            <>
              {levelInput(MIN_LEVEL, "minLevel")}
              {levelInput(MAX_LEVEL, "maxLevel")}
            </>
          )}
          {select(ZONE, "zone", choices?.zones)}
        </div>
        <div class="library-body">
          <div class="library-list" ref={list}>
            {page && (
              <p class="library-count" data-testid="library-window-count">
                {page.countText}
              </p>
            )}
            <ul>
              {itemRows.map((r) => (
                <li key={r.vnum}>
                  <button
                    type="button"
                    class="library-row"
                    aria-pressed={selection?.kind === "item" && selection.vnum === r.vnum}
                    data-testid="library-window-item"
                    onClick={() => setSelection({ kind: "item", vnum: r.vnum })}
                  >
                    <span class="row-name">{r.name}</span> <span class="row-level">L{r.level}</span>{" "}
                    <span class="row-extra">{r.stats}</span>
                  </button>
                </li>
              ))}
              {mobRows.map((r) => (
                <li key={r.vnum}>
                  <button
                    type="button"
                    class="library-row"
                    aria-pressed={selection?.kind === "mob" && selection.vnum === r.vnum}
                    data-testid="library-window-mob"
                    onClick={() => setSelection({ kind: "mob", vnum: r.vnum })}
                  >
                    <span class="row-name">{r.name}</span> <span class="row-level">L{r.level}</span>{" "}
                    <span class="row-extra">{r.knownItems}</span>
                  </button>
                </li>
              ))}
            </ul>
          </div>
          <div class="library-detail" data-testid="library-window-detail">
            {back.length > 0 && (
              <button type="button" class="library-back" data-testid="library-window-back" onClick={goBack}>
                {BACK}
              </button>
            )}
            {!detail && page && <p class="hint">{PICK_AN_ENTRY}</p>}
            {detail && (
              <>
                <h4 class="library-detail-name">{detail.name}</h4>
                {detail.summary && <p class="hint">{detail.summary}</p>}
                {detail.stats && <p>{detail.stats}</p>}
                {firstRoom !== undefined && (
                  <button type="button" data-testid="library-show-on-map" onClick={() => onShowRoom(firstRoom)}>
                    {SHOW_ON_MAP}
                  </button>
                )}
                <LibraryDetailBody
                  detail={detail}
                  linkTestId="library-window-link"
                  onFollow={follow}
                  rowExtra={(row) =>
                    row.rooms &&
                    row.rooms.length > 0 && (
                      <button
                        type="button"
                        class="link"
                        data-testid="library-source-on-map"
                        aria-label={`${SHOW_ON_MAP}: ${row.text}`}
                        onClick={() => onShowRoom(row.rooms![0])}
                      >
                        {SHOW_ON_MAP}
                      </button>
                    )
                  }
                />
              </>
            )}
          </div>
        </div>
      </div>
    </ToolWindow>
  );
}
