// The body of an item's or a creature's details as the core composes them: the fields, the
// hidden-treasure note and the source and known-item rows with their links. Shared by the
// Library window and the map window's zone library.

import type { ComponentChildren } from "preact";
import type { LibrarySourceRow } from "../../core/intents";

export interface LibraryEntryDetail {
  name: string;
  summary?: string;
  stats?: string;
  rooms?: number[];
  fields: { label: string; value: string }[];
  sourcesLabel?: string;
  sources?: LibrarySourceRow[];
  itemsLabel?: string;
  items?: (LibrarySourceRow & { stats?: string })[];
  itemsNote?: string;
  hiddenTreasure?: { label: string; before: string; bold: string; after: string };
}

export interface LibraryLink {
  kind: "mob" | "item";
  vnum: number;
}

interface Props {
  detail: LibraryEntryDetail;
  linkTestId: string;
  onFollow: (link: LibraryLink) => void;
  /** Anything a view adds after a row (the Library window's "Show on map"). */
  rowExtra?: (row: LibrarySourceRow) => ComponentChildren;
}

export function LibraryDetailBody({ detail, linkTestId, onFollow, rowExtra }: Props) {
  return (
    <>
      <dl>
        {detail.fields.map((f, i) => (
          <div key={`${f.label}-${i}`}>
            <dt>{f.label}</dt>
            <dd>{f.value}</dd>
          </div>
        ))}
      </dl>
      {detail.hiddenTreasure && (
        <p class="library-treasure">
          <strong>{detail.hiddenTreasure.label}</strong> {detail.hiddenTreasure.before}
          <b>{detail.hiddenTreasure.bold}</b>
          {detail.hiddenTreasure.after}
        </p>
      )}
      {[
        { label: detail.sourcesLabel, rows: detail.sources },
        { label: detail.itemsLabel, rows: detail.items },
      ].map(
        (group, g) =>
          group.rows && (
            <div key={g}>
              {group.label && <h5>{group.label}</h5>}
              <ul class="library-sources">
                {group.rows.map((row, i) => (
                  <li key={i}>
                    {row.link ? (
                      <button type="button" class="link" data-testid={linkTestId} onClick={() => onFollow(row.link!)}>
                        {row.text}
                      </button>
                    ) : (
                      row.text
                    )}
                    {"stats" in row && row.stats ? <span class="row-extra"> {row.stats as string}</span> : null}
                    {rowExtra?.(row)}
                  </li>
                ))}
              </ul>
            </div>
          ),
      )}
      {detail.itemsNote && <p class="hint">{detail.itemsNote}</p>}
    </>
  );
}
