// The parts of the vitals that depend on the character's class: a ninja's mana bar stands for
// shadow points, a monk shows ki pips, a mage the attunement, the wand and channelling.

import { channelText, KI, MANA, pipsText, SHADOW_POINTS, WAND } from "./strings";

/** More pips than this are not drawn one by one; the text still gives the figures. */
const MOST_PIPS = 20;

export interface KiState {
  label: string;
  value: number;
  max: number;
}

export interface MageState {
  attunement?: string;
  /** The attunement is in force (the engine's `active`); an inactive one is shown dimmed. */
  active: boolean;
  wand: boolean;
  channelRounds: number;
}

export interface ClassVitalsModel {
  /** The title of the mana bar. */
  manaLabel: string;
  ki: KiState | null;
  mage: MageState | null;
}

const record = (value: unknown): Record<string, unknown> | null =>
  value && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : null;

const finite = (value: unknown): number | undefined => (typeof value === "number" && Number.isFinite(value) ? value : undefined);

const text = (value: unknown): string | undefined => (typeof value === "string" && value.trim() !== "" ? value.trim() : undefined);

const capitalised = (word: string) => word.charAt(0).toUpperCase() + word.slice(1);

export function isClass(status: Record<string, unknown> | null | undefined, name: string): boolean {
  return typeof status?.class === "string" && status.class.trim().toLowerCase() === name.toLowerCase();
}

function kiOf(monk: Record<string, unknown> | null): KiState | null {
  const max = finite(monk?.max);
  const value = finite(monk?.value);
  if (!monk || max === undefined || value === undefined || max <= 0) return null;
  const whole = Math.floor(max);
  const resource = text(monk.resource);
  return {
    label: resource ? capitalised(resource) : KI,
    value: Math.min(whole, Math.max(0, Math.floor(value))),
    max: whole,
  };
}

function mageOf(mage: Record<string, unknown> | null): MageState | null {
  if (!mage) return null;
  const attunement = text(mage.attunement);
  const rounds = finite(mage.channelRounds) ?? 0;
  const state: MageState = {
    attunement: attunement ? capitalised(attunement) : undefined,
    active: mage.active !== false,
    wand: mage.wand === true,
    channelRounds: rounds > 0 ? Math.ceil(rounds) : 0,
  };
  return state.attunement || state.wand || state.channelRounds > 0 ? state : null;
}

/** What the header shows for the character's class, from the reported status. */
export function classVitals(statusValue: unknown): ClassVitalsModel {
  const status = record(statusValue);
  return {
    manaLabel: isClass(status, "ninja") ? SHADOW_POINTS : MANA,
    ki: kiOf(record(status?.monk)),
    mage: mageOf(record(status?.mage)),
  };
}

export function kiText(ki: KiState): string {
  return pipsText(ki.label, ki.value, ki.max);
}

/** The monk's ki as filled and empty pips. */
export function KiPips({ ki }: { ki: KiState }) {
  const label = kiText(ki);
  const drawn = Math.min(ki.max, MOST_PIPS);
  const filled = Math.min(ki.value, drawn);
  return (
    <span class="ki-pips" data-testid="ki-pips" role="img" aria-label={label} title={label}>
      <span class="ki-label" aria-hidden="true">
        {ki.label}
      </span>
      {Array.from({ length: drawn }, (_, i) => (
        <span key={i} class={i < filled ? "ki-pip filled" : "ki-pip"} data-filled={i < filled ? "true" : "false"} aria-hidden="true" />
      ))}
    </span>
  );
}

/** The mage's attunement, "Wand" and "Channel" with the rounds left. */
export function MageTags({ mage }: { mage: MageState }) {
  return (
    <span class="mage-state" data-testid="mage-state">
      {mage.attunement && (
        <span class={mage.active ? "mage-tag attunement" : "mage-tag attunement inactive"} data-testid="mage-attunement">
          {mage.attunement}
        </span>
      )}
      {mage.wand && (
        <span class="mage-tag wand" data-testid="mage-wand">
          {WAND}
        </span>
      )}
      {mage.channelRounds > 0 && (
        <span class="mage-tag channel" data-testid="mage-channel">
          {channelText(mage.channelRounds)}
        </span>
      )}
    </span>
  );
}
