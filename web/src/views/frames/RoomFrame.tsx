// The room frame: the other occupants of the master's room with their health, the master's
// effects and marks on them, whom they fight, shields and shared insight.

import { Bar, FrameRow } from "./FrameRow";
import type { FramesPort } from "./framesPort";
import type { FramesDoc, RoomRowDoc } from "./types";
import "./frames.css";

interface Props {
  port: FramesPort;
  doc: FramesDoc | null;
  /** Whether the frame shows its own title (the side panel's header already names the panel). */
  titled?: boolean;
}

export function RoomFrame({ port, doc, titled = true }: Props) {
  const room = doc?.room;
  if (!room) return null;
  return (
    <div class="room-frame" data-testid="room-frame">
      {titled && (
        <div class="frame-title" data-testid="room-title">
          {room.title}
          {room.roomName && <span class="frame-room-name">{room.roomName}</span>}
        </div>
      )}
      {room.empty && <p class="frame-empty">{room.empty}</p>}
      <ul class="frame-rows">
        {room.rows.map((row, i) => (
          <RoomRow key={`${i}:${row.target}`} port={port} row={row} />
        ))}
      </ul>
    </div>
  );
}

function RoomRow({ port, row }: { port: FramesPort; row: RoomRowDoc }) {
  const classes = ["frame-row", "room-row", row.current ? "current" : "", row.vsGroup ? "hostile" : "", row.player ? "player" : ""]
    .filter(Boolean)
    .join(" ");
  return (
    <li class={classes} data-testid="room-row" data-target={row.target}>
      <FrameRow port={port} area="enemy" target={row.target} title={row.tooltip} label={`${row.name} ${row.health?.text ?? ""}`.trim()}>
        <div class="frame-row-head">
          <span class="frame-name">{row.name}</span>
          {row.level && <span class="frame-level">{row.level}</span>}
          {row.health && (
            <span class="frame-health-text" data-testid="room-health">
              {row.health.text}
            </span>
          )}
        </div>
        {(row.effects.length > 0 || row.marks.length > 0 || row.fighting) && (
          <div class="frame-roles">{[...row.effects, ...row.marks, ...(row.fighting ? [row.fighting] : [])].join(" · ")}</div>
        )}
        {row.health && <Bar width={row.health.width} kind="hp" label={row.health.text} />}
        {row.shield && <Bar width={row.shield.width} kind="shield" label={row.shield.text} />}
        {row.insight && (
          <div class="frame-insight">
            <span class="frame-insight-source">{row.insight.source}</span>
            {row.insight.empty ? (
              <span>{row.insight.empty}</span>
            ) : (
              row.insight.effects.map((e) => (
                <span key={e.key} class="frame-insight-effect" title={e.description}>
                  {e.label}
                </span>
              ))
            )}
          </div>
        )}
      </FrameRow>
    </li>
  );
}
