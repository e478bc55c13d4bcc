import type { DerivedView, Snapshot, VitalFigure } from "../../core/events";
import { classVitals, KiPips, MageTags } from "./ClassVitals";
import { HEALTH, levelText, MOVEMENT } from "./strings";

const asNumber = (value: unknown): number | undefined => (typeof value === "number" && Number.isFinite(value) ? value : undefined);

function Bar({ label, kind, figure }: { label: string; kind: string; figure?: VitalFigure }) {
  if (!figure) return null;
  return (
    <span class={`vital vital-${kind}`} data-testid={`vital-${kind}`} title={label}>
      <span class="vital-bar">
        <span class="vital-fill" style={{ width: `${figure.percent}%` }} />
      </span>
      <span class="vital-text">
        {figure.value}/{figure.max}
      </span>
    </span>
  );
}

/** The character's name, class and level, vitals and room as the game last reported them. */
export function LiveState({ snap, derived }: { snap?: Snapshot | null; derived?: DerivedView | null }) {
  const status = (snap?.status ?? null) as { name?: unknown; class?: unknown; level?: unknown } | null;
  const vitals = derived && Object.keys(derived.vitals).length > 0 ? derived.vitals : null;
  const room = (snap?.room ?? null) as { name?: unknown } | null;
  if (!status && !vitals && !room) return null;
  const byClass = classVitals(status);
  const name = typeof status?.name === "string" ? status.name : undefined;
  const cls = typeof status?.class === "string" ? status.class : undefined;
  const level = asNumber(status?.level);
  return (
    <div class="live-state" data-testid="live-state">
      {/* The header shows the name already; this copy stays for whoever reads the reported state. */}
      {name && (
        <span class="live-name" data-testid="live-name" hidden>
          {name}
        </span>
      )}
      {(cls || level !== undefined) && (
        <span class="live-class">{[cls, level !== undefined ? levelText(level) : undefined].filter(Boolean).join(", ")}</span>
      )}
      {vitals && (
        <>
          <Bar label={HEALTH} kind="hp" figure={vitals.hp} />
          <Bar label={byClass.manaLabel} kind="mana" figure={vitals.mana} />
          <Bar label={MOVEMENT} kind="mv" figure={vitals.mv} />
        </>
      )}
      {byClass.ki && <KiPips ki={byClass.ki} />}
      {byClass.mage && <MageTags mage={byClass.mage} />}
      {room && typeof room.name === "string" && (
        <span class="live-room" data-testid="live-room">
          {room.name}
        </span>
      )}
    </div>
  );
}
