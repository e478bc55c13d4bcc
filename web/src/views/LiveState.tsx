import type { Snapshot } from "./model";

interface Vitals {
  hp?: number;
  maxhp?: number;
  mana?: number;
  maxmana?: number;
  mv?: number;
  maxmv?: number;
}

const asNumber = (value: unknown): number | undefined =>
  typeof value === "number" && Number.isFinite(value) ? value : undefined;

function Bar({ label, kind, value, max }: { label: string; kind: string; value?: number; max?: number }) {
  if (value === undefined || max === undefined) return null;
  // Bar length only; the figures themselves are shown as reported.
  const fill = max > 0 ? Math.max(0, Math.min(1, value / max)) : 0;
  return (
    <span class={`vital vital-${kind}`} data-testid={`vital-${kind}`} title={label}>
      <span class="vital-bar">
        <span class="vital-fill" style={{ width: `${Math.round(fill * 100)}%` }} />
      </span>
      <span class="vital-text">
        {value}/{max}
      </span>
    </span>
  );
}

/** The character's name, class and level, vitals and room as the game last reported them. */
export function LiveState({ snap }: { snap?: Snapshot | null }) {
  const status = (snap?.status ?? null) as { name?: unknown; class?: unknown; level?: unknown } | null;
  const vitals = (snap?.vitals ?? null) as Vitals | null;
  const room = (snap?.room ?? null) as { name?: unknown } | null;
  if (!status && !vitals && !room) return null;
  const name = typeof status?.name === "string" ? status.name : undefined;
  const cls = typeof status?.class === "string" ? status.class : undefined;
  const level = asNumber(status?.level);
  return (
    <div class="live-state" data-testid="live-state">
      {name && (
        <span class="live-name" data-testid="live-name">
          {name}
        </span>
      )}
      {(cls || level !== undefined) && (
        <span class="live-class">
          {[cls, level !== undefined ? `level ${level}` : undefined].filter(Boolean).join(", ")}
        </span>
      )}
      {vitals && (
        <>
          <Bar label="Health" kind="hp" value={asNumber(vitals.hp)} max={asNumber(vitals.maxhp)} />
          <Bar label="Mana" kind="mana" value={asNumber(vitals.mana)} max={asNumber(vitals.maxmana)} />
          <Bar label="Movement" kind="mv" value={asNumber(vitals.mv)} max={asNumber(vitals.maxmv)} />
        </>
      )}
      {room && typeof room.name === "string" && (
        <span class="live-room" data-testid="live-room">
          {room.name}
        </span>
      )}
    </div>
  );
}
