// One floor of one zone as the core laid it out (map.zoneView): rooms, exits, doors,
// arrowheads, zone markers, stairs, marks, scout counts and characters, in view units.

import type { TargetedKeyboardEvent } from "preact";
import type { ZoneViewDoc, ZoneViewExit, ZoneViewRoom } from "../../core/intents";

const PENTAGON = "0,-6 5.7,-1.9 3.5,4.9 -3.5,4.9 -5.7,-1.9";

export interface ZoneSvgProps {
  doc: ZoneViewDoc;
  viewBox: string;
  width?: number | string;
  height?: number | string;
  onRoom?: (room: number) => void;
  /** A zone marker opened (double-click or Enter). */
  onMarker?: (marker: NonNullable<ZoneViewExit["zoneMarker"]>) => void;
  /** Rooms and markers take the keyboard. */
  interactive?: boolean;
}

function roomClass(r: ZoneViewRoom): string {
  const classes = ["room", `sector-${r.sector.toLowerCase().replace(/[^a-z0-9]+/g, "-")}`];
  if (r.deathtrap === true) classes.push("deathtrap");
  if (r.deathtrap === null) classes.push("hazard-unknown");
  if (r.here) classes.push("here");
  if (r.walked) classes.push("walked");
  if (r.picked) classes.push("picked");
  if (r.highlighted) classes.push("highlighted");
  return classes.join(" ");
}

const activate = (act: () => void) => (e: TargetedKeyboardEvent<SVGGElement>) => {
  if (e.key !== "Enter" && e.key !== " ") return;
  e.preventDefault();
  act();
};

export function ZoneSvg({ doc, viewBox, width = "100%", height = "100%", onRoom, onMarker, interactive = true }: ZoneSvgProps) {
  return (
    <svg class="zone-svg" viewBox={viewBox} width={width} height={height} data-testid="zone-svg" preserveAspectRatio="xMidYMid meet">
      <g class="exits">
        {doc.exits.map((x, i) => (
          <g key={`e${i}`} class={`exit ${x.style}`}>
            <title>{x.tooltip}</title>
            <line x1={x.x1} y1={x.y1} x2={x.x2} y2={x.y2} />
            {x.arrow && (
              <path class="arrow" d="M 0 0 L -5 -3 L -5 3 Z" transform={`translate(${x.arrow.x} ${x.arrow.y}) rotate(${x.arrow.angle})`} />
            )}
            {x.door && (
              <g class={`door ${x.door.state}`} transform={`translate(${x.door.x} ${x.door.y}) rotate(${x.door.angle})`}>
                <rect x={-2} y={-4} width={4} height={8} />
                {x.door.state === "locked" && <path class="door-cross" d="M -3 -3 L 3 3 M -3 3 L 3 -3" />}
              </g>
            )}
            {x.zoneMarker && (
              <polygon
                class="zone-marker"
                points={PENTAGON}
                transform={`translate(${x.zoneMarker.x} ${x.zoneMarker.y})`}
                tabindex={interactive && onMarker ? 0 : undefined}
                role={interactive && onMarker ? "button" : undefined}
                aria-label={interactive && onMarker ? x.tooltip : undefined}
                data-testid="zone-marker"
                onDblClick={onMarker ? () => onMarker(x.zoneMarker!) : undefined}
                onKeyDown={interactive && onMarker ? (activate(() => onMarker(x.zoneMarker!)) as never) : undefined}
              />
            )}
          </g>
        ))}
      </g>
      <g class="rooms">
        {doc.rooms.map((r) => (
          <g
            key={r.vnum}
            class={roomClass(r)}
            transform={`translate(${r.x} ${r.y})`}
            data-testid="map-room"
            data-room={r.vnum}
            tabindex={interactive && onRoom ? 0 : undefined}
            role={interactive && onRoom ? "button" : undefined}
            aria-label={interactive && onRoom ? r.tooltip : undefined}
            aria-pressed={interactive && onRoom ? r.picked : undefined}
            onClick={onRoom ? () => onRoom(r.vnum) : undefined}
            onKeyDown={interactive && onRoom ? activate(() => onRoom(r.vnum)) : undefined}
          >
            <title>{r.tooltip}</title>
            <rect x={-7.5} y={-7.5} width={15} height={15} rx={3} />
            {r.mark ? (
              <text class="room-mark" y={3.5}>
                {r.mark}
              </text>
            ) : (
              <>
                {r.up && <path class="stairs up" d="M -4 -2 L -1 -6 L 2 -2 Z" transform="translate(2 1)" />}
                {r.down && <path class="stairs down" d="M -4 2 L -1 6 L 2 2 Z" transform="translate(2 -1)" />}
              </>
            )}
          </g>
        ))}
      </g>
      <g class="scout-counts">
        {doc.counts.map((c, i) => (
          <g key={`c${i}`} class="scout-count" transform={`translate(${c.x} ${c.y})`}>
            {Array.from({ length: Math.min(5, c.aggressive) }, (_, k) => (
              <circle key={`a${k}`} class="aggressive" cx={-6 + k * 3} cy={-3} r={1.2} />
            ))}
            {Array.from({ length: Math.min(5, c.passive) }, (_, k) => (
              <circle key={`p${k}`} class="passive" cx={-6 + k * 3} cy={3} r={1.2} />
            ))}
            {c.text && (
              <text x={c.aggressive || c.passive ? 10 : 0} y={2}>
                {c.text}
              </text>
            )}
          </g>
        ))}
      </g>
      <g class="characters">
        {doc.characters.map((c) => (
          <g
            key={c.window}
            class={c.walking ? "character walking" : "character"}
            transform={`translate(${c.x} ${c.y})`}
            data-testid="map-character"
          >
            <title>{c.name}</title>
            <circle r={c.walking ? 4.5 : 3} />
            {c.deathtrap && (
              <text class="character-badge" x={5} y={-4}>
                !
              </text>
            )}
          </g>
        ))}
      </g>
    </svg>
  );
}
