// The combat meters: damage, healing, damage taken or experience per name for this fight,
// the last fight or the whole session. The core computes every figure and text; this
// draws them and re-reads once a second and whenever the meters change.

import { useEffect, useState } from "preact/hooks";
import { METERS_KINDS, METERS_SEGMENTS, type MetersDoc, type MetersKind, type MetersPort, type MetersSegment } from "./metersPort";
import { KIND_LABELS, METERS_LABEL, RESET, RESET_TIP, SEGMENT_LABELS, WHAT_TO_MEASURE, WHICH_FIGHT } from "./strings";
import "./meters.css";

export const REFRESH_MS = 1000;

interface Props {
  port: MetersPort;
  /** Runs an action that may fail; the main window shows the failure as a banner. */
  attempt?: (action: () => void) => boolean;
}

function useTick(port: MetersPort): number {
  const [tick, setTick] = useState(0);
  useEffect(() => {
    const bump = () => setTick((n) => n + 1);
    const timer = setInterval(bump, REFRESH_MS);
    const stop = port.onChange(bump);
    return () => {
      clearInterval(timer);
      stop();
    };
  }, [port]);
  return tick;
}

export function MetersPanel({ port, attempt = (action) => (action(), true) }: Props) {
  const [kind, setKind] = useState<MetersKind>("damage");
  const [segment, setSegment] = useState<MetersSegment>("current");
  const [open, setOpen] = useState<string | null>(null);
  useTick(port);
  let doc: MetersDoc | null = null;
  attempt(() => {
    doc = port.rows(kind, segment);
  });
  const shown = doc as MetersDoc | null;

  return (
    <section class="meters" aria-label={METERS_LABEL} data-testid="meters">
      <div class="meters-controls">
        <label>
          <span class="meters-label">{WHAT_TO_MEASURE}</span>
          <select value={kind} onChange={(e) => setKind((e.target as HTMLSelectElement).value as MetersKind)}>
            {METERS_KINDS.map((k) => (
              <option key={k} value={k}>
                {KIND_LABELS[k]}
              </option>
            ))}
          </select>
        </label>
        <label>
          <span class="meters-label">{WHICH_FIGHT}</span>
          <select value={segment} onChange={(e) => setSegment((e.target as HTMLSelectElement).value as MetersSegment)}>
            {METERS_SEGMENTS.map((s) => (
              <option key={s} value={s}>
                {SEGMENT_LABELS[s]}
              </option>
            ))}
          </select>
        </label>
        <button type="button" title={RESET_TIP} onClick={() => attempt(() => port.reset())}>
          {RESET}
        </button>
      </div>
      {shown && shown.rows.length > 0 && (
        <p class="meters-summary" data-testid="meters-summary">
          {shown.summary}
        </p>
      )}
      {shown && shown.empty !== null && (
        <p class="meters-empty" data-testid="meters-empty">
          {shown.empty}
        </p>
      )}
      {shown && shown.rows.length > 0 && (
        <ul class="meters-rows">
          {shown.rows.map((row) => (
            <li key={row.name} class="meters-row">
              <button
                type="button"
                class="meters-bar"
                aria-expanded={open === row.name}
                data-testid="meters-row"
                onClick={() => setOpen(open === row.name ? null : row.name)}
              >
                <span class="meters-fill" style={{ width: `${row.width}%` }} />
                <span class="meters-name">{row.name}</span>
                <span class="meters-figures">{row.text}</span>
              </button>
              {open === row.name && (
                <ul class="meters-abilities" data-testid="meters-abilities">
                  {row.abilities.map((a) => (
                    <li key={a.name}>
                      <span class="meters-name">{a.name}</span> <span class="meters-figures">{a.text}</span>
                    </li>
                  ))}
                  <li class="meters-extra">{row.biggestText}</li>
                  {row.petsText !== null && <li class="meters-extra">{row.petsText}</li>}
                </ul>
              )}
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
