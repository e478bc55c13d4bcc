// The party frame: one row per member with health, mana, ki, buff chips and the class
// buttons (bard songs, guardian, spirit). Rows and chips are reached by Tab; Enter acts as
// a left click.

import type { TargetedMouseEvent } from "preact";
import { Bar, FrameRow } from "./FrameRow";
import type { FramesPort } from "./framesPort";
import { buttonName } from "./pressing";
import type { BuffChipDoc, FramesDoc, PartyRowDoc } from "./types";
import "./frames.css";

interface Props {
  port: FramesPort;
  doc: FramesDoc | null;
}

export function PartyFrame({ port, doc }: Props) {
  const party = doc?.party;
  if (!party) return null;
  return (
    <div class="party-frame" data-testid="party-frame">
      {party.empty && <p class="frame-empty">{party.empty}</p>}
      <ul class="frame-rows">
        {party.rows.map((row) => (
          <PartyRow key={row.name} port={port} row={row} />
        ))}
      </ul>
    </div>
  );
}

function PartyRow({ port, row }: { port: FramesPort; row: PartyRowDoc }) {
  const classes = ["frame-row", "party-row", row.low ? "low" : "", row.dimmed ? "dimmed" : ""].filter(Boolean).join(" ");
  return (
    <li class={classes} data-testid="party-row" data-name={row.name}>
      <FrameRow port={port} area="party" target={row.name} label={`${row.name} ${row.hp.text}`}>
        <div class="frame-row-head">
          <span class="frame-name">{row.name}</span>
          {row.level && <span class="frame-level">{row.level}</span>}
          <span class="frame-health-text" data-testid="party-hp">
            {row.hp.text}
          </span>
        </div>
        {row.roles && <div class="frame-roles">{row.roles}</div>}
        <Bar width={row.hp.width} kind={row.low ? "hp low" : "hp"} label={row.hp.text} />
        {row.mana && (
          <Bar width={row.mana.width} kind={row.mana.shadow ? "mana shadow" : "mana"} label={`${row.mana.label} ${row.mana.text}`} />
        )}
        {row.pips && (
          <div class="frame-pips" title={row.pips.label} aria-label={row.pips.label}>
            {Array.from({ length: row.pips.max }, (_, i) => (
              <span key={i} class={i < row.pips!.value ? "pip on" : "pip"} />
            ))}
          </div>
        )}
      </FrameRow>
      {(row.chips.length > 0 || row.songs.length > 0 || row.guardian || row.spirit) && (
        <div class="frame-chips">
          {row.chips.map((chip) => (
            <Chip key={chip.buff} port={port} member={row.name} chip={chip} />
          ))}
          {row.songs.map((song) => (
            <button
              key={song.name}
              type="button"
              class={song.active ? "frame-chip song on" : "frame-chip song"}
              title={song.title}
              aria-pressed={song.active}
              data-testid="song"
              onClick={() => !song.active && port.action(row.name, "play", song.name)}
              onContextMenu={(e) => {
                e.preventDefault();
                port.action(row.name, "end", song.name);
              }}
            >
              {song.name}
            </button>
          ))}
          {row.guardian &&
            (row.guardian.clickable ? (
              <button
                type="button"
                class="frame-chip guardian"
                title={row.guardian.title}
                data-testid="guardian"
                onClick={() => port.action(row.name, "guardian")}
              >
                {row.guardian.label}
              </button>
            ) : (
              <span
                class={row.guardian.summoned ? "frame-chip guardian on" : "frame-chip guardian"}
                title={row.guardian.title}
                data-testid="guardian"
              >
                {row.guardian.label}
              </span>
            ))}
          {row.spirit &&
            (row.spirit.clickable ? (
              <button
                type="button"
                class={row.spirit.present ? "frame-chip spirit on" : "frame-chip spirit"}
                title={row.spirit.title}
                data-testid="spirit"
                onClick={() => port.action(row.name, "spirit")}
              >
                {row.spirit.label}
              </button>
            ) : (
              <span class="frame-chip spirit" title={row.spirit.title} data-testid="spirit">
                {row.spirit.label}
              </span>
            ))}
        </div>
      )}
    </li>
  );
}

function Chip({ port, member, chip }: { port: FramesPort; member: string; chip: BuffChipDoc }) {
  const classes = ["frame-chip", "buff", chip.on ? "on" : "off", chip.soon ? "soon" : ""].filter(Boolean).join(" ");
  // Left acts with a normal click (Enter too); middle and right act on press.
  const onMouseDown = (e: TargetedMouseEvent<HTMLButtonElement>) => {
    const button = buttonName(e.button);
    if (!button || button === "left") return;
    e.preventDefault();
    if (chip.buttons.includes(button)) port.chip(member, chip.buff, button);
  };
  return (
    <button
      type="button"
      class={classes}
      title={chip.tooltip.join("\n")}
      aria-label={chip.tooltip.join(". ")}
      data-testid="buff-chip"
      data-buff={chip.buff}
      onClick={() => port.chip(member, chip.buff, "left")}
      onMouseDown={onMouseDown}
      onAuxClick={(e) => e.preventDefault()}
      onContextMenu={(e) => e.preventDefault()}
    >
      {chip.label}
      {chip.time && <span class="frame-chip-time">{chip.time}</span>}
    </button>
  );
}
