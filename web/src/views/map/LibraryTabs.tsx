// The zone library in the map window: the chosen zone's creatures, items and key locations,
// with a name search, details, links between entries with a back stack, and the Library's
// status line. A chosen creature lights up its rooms; a chosen place selects its room.

import { useEffect, useRef, useState } from "preact/hooks";
import type { LibraryStatus } from "../../core/events";
import type { IntentSink, LibraryItemRow, LibraryMobRow, LibraryPage, LibraryPlaces } from "../../core/intents";
import type { EventBus } from "../../platform/eventBus";
import { LibraryDetailBody, type LibraryEntryDetail, type LibraryLink } from "../library/LibraryDetailBody";
import { asker } from "./mapData";
import { BACK, LIBRARY_TABS, type LibraryTab, NOT_IN_ZONE, PLACES_HINT, REFRESH_LIBRARY, searchLabel, ZONE_LIBRARY } from "./strings";

export interface LibraryTabsProps {
  core: IntentSink;
  bus: EventBus<unknown>;
  /** The chosen zone's number. */
  zoneVnum: number;
  /** "public", or "source" when a builder shows hidden codex items. */
  store?: "public" | "source";
  onHighlight: (rooms: number[]) => void;
  onPlace: (room: number) => void;
}

/** An item's or a creature's details as the core composes them (null when it is not in the Library). */
type Detail = LibraryEntryDetail;

type Selection = LibraryLink;

interface Kept {
  tab: LibraryTab;
  selection: Selection | null;
  text: string;
  scroll: number;
}

export function LibraryTabs({ core, bus, zoneVnum, store = "public", onHighlight, onPlace }: LibraryTabsProps) {
  const STORE = store;
  const [tab, setTab] = useState<LibraryTab>("Mobs");
  const [text, setText] = useState("");
  const [selection, setSelection] = useState<Selection | null>(null);
  const [status, setStatus] = useState<LibraryStatus | null>(null);
  const [back, setBack] = useState<Kept[]>([]);
  const [tick, setTick] = useState(0);
  const [failure, setFailure] = useState<string | null>(null);
  const list = useRef<HTMLDivElement>(null);
  const ask = asker(core);

  useEffect(() => {
    const off = bus.subscribe((event) => {
      const e = event as { type?: string } & LibraryStatus;
      if (e?.type !== "library" || e.store !== STORE) return;
      setStatus(e);
      // A new state of the Library answers the searches afresh.
      setFailure(null);
      setTick((n) => n + 1);
    });
    try {
      ask({ op: "library.load", public: STORE === "public" });
    } catch (e) {
      setFailure(e instanceof Error ? e.message : String(e));
    }
    return off;
  }, [bus, core, STORE]);

  useEffect(() => {
    setBack([]);
    setSelection(null);
  }, [zoneVnum]);

  const search = <T,>(doc: object): T | null => {
    try {
      return ask(doc) as T;
    } catch (e) {
      if (failure !== (e instanceof Error ? e.message : String(e))) setFailure(e instanceof Error ? e.message : String(e));
      return null;
    }
  };
  const query = text.trim() ? { text: text.trim() } : {};
  void tick;
  const mobs = tab === "Mobs" ? search<LibraryPage<LibraryMobRow>>({ op: "library.mobs", zone: zoneVnum, store: STORE, ...query }) : null;
  const items =
    tab === "Items" ? search<LibraryPage<LibraryItemRow>>({ op: "library.items", zone: zoneVnum, store: STORE, ...query }) : null;
  const places = tab === "Key Locations" ? search<LibraryPlaces>({ op: "library.places", zone: zoneVnum, store: STORE }) : null;
  const detail = selection
    ? search<Detail | null>({
        op: selection.kind === "mob" ? "library.mob" : "library.item",
        vnum: selection.vnum,
        zone: zoneVnum,
        store: STORE,
      })
    : null;
  const listed = selection
    ? selection.kind === "mob"
      ? (mobs ?? search<LibraryPage<LibraryMobRow>>({ op: "library.mobs", zone: zoneVnum, store: STORE }))?.rows.some(
          (r) => r.vnum === selection.vnum,
        )
      : (items ?? search<LibraryPage<LibraryItemRow>>({ op: "library.items", zone: zoneVnum, store: STORE }))?.rows.some(
          (r) => r.vnum === selection.vnum,
        )
    : true;

  const chooseMob = (row: LibraryMobRow) => {
    setSelection({ kind: "mob", vnum: row.vnum });
    onHighlight(row.rooms);
  };
  const follow = (link: Selection) => {
    setBack((stack) => [...stack, { tab, selection, text, scroll: list.current?.scrollTop ?? 0 }]);
    setTab(link.kind === "mob" ? "Mobs" : "Items");
    setText("");
    setSelection(link);
    if (link.kind === "mob") {
      const row = search<LibraryPage<LibraryMobRow>>({ op: "library.mobs", zone: zoneVnum, store: STORE })?.rows.find(
        (r) => r.vnum === link.vnum,
      );
      if (row) onHighlight(row.rooms);
    }
  };
  const goBack = () => {
    const kept = back[back.length - 1];
    if (!kept) return;
    setBack(back.slice(0, -1));
    setTab(kept.tab);
    setText(kept.text);
    setSelection(kept.selection);
    requestAnimationFrame?.(() => {
      if (list.current) list.current.scrollTop = kept.scroll;
    });
  };

  return (
    <section class="zone-library" aria-label={ZONE_LIBRARY} data-testid="zone-library">
      <div class="library-tabs" role="tablist">
        {LIBRARY_TABS.map((t) => (
          <button
            key={t}
            type="button"
            role="tab"
            aria-selected={tab === t}
            data-testid={`library-tab-${t.toLowerCase().replace(/ /g, "-")}`}
            onClick={() => {
              setTab(t);
              setSelection(null);
              setBack([]);
            }}
          >
            {t}
          </button>
        ))}
        <button
          type="button"
          class="library-refresh"
          onClick={() => search({ op: "library.load", public: STORE === "public", fresh: true })}
        >
          {REFRESH_LIBRARY}
        </button>
      </div>
      {status && (
        <p class="library-status" data-testid="library-status">
          {status.statusText}
        </p>
      )}
      {/* While the Library loads or failed, its status line says so; a search's refusal adds nothing. */}
      {failure && status?.status === "ready" && (
        <p class="library-error" role="alert">
          {failure}
        </p>
      )}
      {tab !== "Key Locations" && (
        <input
          type="search"
          class="library-search"
          data-testid="library-search"
          aria-label={searchLabel(tab)}
          placeholder={searchLabel(tab)}
          value={text}
          onInput={(e) => setText(e.currentTarget.value)}
        />
      )}
      {back.length > 0 && (
        <button type="button" class="library-back" data-testid="library-back" onClick={goBack}>
          {BACK}
        </button>
      )}
      <div class="library-list" ref={list}>
        {mobs && (
          <>
            <p class="library-count">{mobs.countText}</p>
            <ul>
              {mobs.rows.map((r) => (
                <li key={r.vnum}>
                  <button
                    type="button"
                    class="library-row"
                    aria-pressed={selection?.kind === "mob" && selection.vnum === r.vnum}
                    data-testid="library-mob"
                    onClick={() => chooseMob(r)}
                  >
                    <span class="row-name">{r.name}</span> <span class="row-level">L{r.level}</span>{" "}
                    <span class="row-extra">{r.knownItems}</span>
                  </button>
                </li>
              ))}
            </ul>
          </>
        )}
        {items && (
          <>
            <p class="library-count">{items.countText}</p>
            <ul>
              {items.rows.map((r) => (
                <li key={r.vnum}>
                  <button
                    type="button"
                    class="library-row"
                    aria-pressed={selection?.kind === "item" && selection.vnum === r.vnum}
                    data-testid="library-item"
                    onClick={() => setSelection({ kind: "item", vnum: r.vnum })}
                  >
                    <span class="row-name">{r.name}</span> <span class="row-level">L{r.level}</span>{" "}
                    <span class="row-extra">{r.stats}</span>
                  </button>
                </li>
              ))}
            </ul>
          </>
        )}
        {places && (
          <>
            <p class="hint">{PLACES_HINT}</p>
            {places.emptyText && <p class="library-empty">{places.emptyText}</p>}
            {places.groups.map((g) => (
              <div key={g.kind} class="place-group">
                <h4>{g.label}</h4>
                <ul>
                  {g.places.map((p) => (
                    <li key={`${p.room}-${p.label}`}>
                      <button type="button" class="library-row" data-testid="library-place" onClick={() => onPlace(p.room)}>
                        {p.label}
                      </button>
                    </li>
                  ))}
                </ul>
              </div>
            ))}
          </>
        )}
      </div>
      {selection && (
        <div class="library-detail" data-testid="library-detail">
          {!listed && <p class="library-empty">{NOT_IN_ZONE}</p>}
          {detail && (
            <>
              <h4 class="library-detail-name">{detail.name}</h4>
              {detail.summary && <p class="hint">{detail.summary}</p>}
              {detail.stats && <p>{detail.stats}</p>}
              <LibraryDetailBody detail={detail} linkTestId="library-link" onFollow={follow} />
            </>
          )}
        </div>
      )}
    </section>
  );
}
