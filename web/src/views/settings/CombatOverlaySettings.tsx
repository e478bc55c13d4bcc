// The experimental combat overlay's settings: the frames over the master's text, scrolling
// numbers, the frames' background opacity, the amount shown large and the stored positions.
// Every change writes the whole preferences document; the core normalises it.

import type { Preferences } from "./settingsStore";
import { OVERLAY_ENABLED, OVERLAY_LARGE_HIT, OVERLAY_OPACITY, OVERLAY_RESET, OVERLAY_SCROLLING } from "./strings";

interface CombatHud {
  enabled?: boolean;
  scrolling?: boolean;
  opacity?: number;
  largeHit?: number;
  positions?: Record<string, unknown>;
}

export interface CombatOverlaySettingsProps {
  prefs: Preferences | null;
  store: (field: string, value: unknown) => void;
}

export function CombatOverlaySettings({ prefs, store }: CombatOverlaySettingsProps) {
  const hud = ((prefs as { combatHud?: CombatHud } | null)?.combatHud ?? {}) as CombatHud;
  const write = (change: Partial<CombatHud>) => store("combatHud", { ...hud, ...change });
  const opacity = Math.round((typeof hud.opacity === "number" ? hud.opacity : 0.85) * 100);
  const largeHit = typeof hud.largeHit === "number" ? hud.largeHit : 150;
  const hasPositions = hud.positions !== undefined && Object.keys(hud.positions).length > 0;

  return (
    <>
      <label class="setting">
        <input
          type="checkbox"
          data-testid="overlay-enabled"
          checked={hud.enabled === true}
          onChange={(e) => write({ enabled: e.currentTarget.checked })}
        />
        {OVERLAY_ENABLED}
      </label>
      {hud.enabled === true && (
        <>
          <label class="setting">
            <input
              type="checkbox"
              data-testid="overlay-scrolling"
              checked={hud.scrolling === true}
              onChange={(e) => write({ scrolling: e.currentTarget.checked })}
            />
            {OVERLAY_SCROLLING}
          </label>
          <label class="setting">
            {OVERLAY_OPACITY}
            <input
              type="range"
              data-testid="overlay-opacity"
              min={20}
              max={100}
              step={5}
              value={opacity}
              onChange={(e) => write({ opacity: Number(e.currentTarget.value) / 100 })}
            />
            <span class="setting-value">{opacity} %</span>
          </label>
          <label class="setting">
            {OVERLAY_LARGE_HIT}
            <input
              type="number"
              data-testid="overlay-large-hit"
              min={1}
              max={1_000_000}
              value={largeHit}
              onChange={(e) => {
                const typed = e.currentTarget.value.trim();
                const n = typed === "" ? 1 : Math.round(Number(typed));
                if (!Number.isFinite(n)) {
                  e.currentTarget.value = String(largeHit);
                  return;
                }
                write({ largeHit: Math.min(1_000_000, Math.max(1, n)) });
              }}
            />
          </label>
          <button type="button" data-testid="overlay-reset" disabled={!hasPositions} onClick={() => write({ positions: {} })}>
            {OVERLAY_RESET}
          </button>
        </>
      )}
    </>
  );
}
