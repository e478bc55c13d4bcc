// The row under a character window's header once the character is in the game: the class
// tag, the profile the window plays with and the character's Auto switch (its autopilot).

import type { IntentSink } from "../../core/intents";
import { useAutomation, type AutomationStore } from "../automation";
import { AUTO_OFF, AUTO_ON, AUTO_TITLE, AUTO_TITLE_NO_RULES, CLASS_TAG_TITLE, FROM_CLASS, NO_PROFILE, PROFILE_LABEL } from "./strings";

/** The value of "No profile" in the selector: the character gets only Everyone. */
const NONE = "none";
const EVERYONE = "everyone";

interface Props {
  status: Record<string, unknown> | null | undefined;
  session: string;
  automation?: AutomationStore;
  core?: IntentSink;
  attempt?: (action: () => void) => void;
}

export function ProfileRow({ status, session, automation, core, attempt }: Props) {
  if (!status) return null;
  const cls = typeof status.class === "string" ? status.class.trim() : "";
  return (
    <div class="profile-row" data-testid="profile-row">
      {cls && (
        <span class="class-tag" data-testid="class-tag" title={CLASS_TAG_TITLE}>
          {cls}
        </span>
      )}
      <label class="profile-select">
        {PROFILE_LABEL}
        {automation && core ? (
          <ProfileChoice session={session} automation={automation} core={core} attempt={attempt ?? ((a) => a())} />
        ) : (
          <select data-testid="profile-select" value="" disabled>
            <option value="">{NO_PROFILE}</option>
          </select>
        )}
      </label>
      {automation && core ? (
        <AutoSwitch session={session} automation={automation} core={core} attempt={attempt ?? ((a) => a())} />
      ) : (
        <button type="button" class="auto-toggle" data-testid="auto-toggle" aria-pressed="false" disabled>
          {AUTO_OFF}
        </button>
      )}
    </div>
  );
}

/** "Auto ON" / "Auto OFF": the character's entry in the store's Auto switches; a click toggles it. */
function AutoSwitch({
  session,
  automation,
  core,
  attempt,
}: {
  session: string;
  automation: AutomationStore;
  core: IntentSink;
  attempt: (action: () => void) => void;
}) {
  const state = useAutomation(automation);
  const character = state.characters.find((c) => c.session === session);
  if (!character) {
    return (
      <button type="button" class="auto-toggle" data-testid="auto-toggle" aria-pressed="false" disabled>
        {AUTO_OFF}
      </button>
    );
  }
  const on = state.store.auto[character.name.toLowerCase()] === true;
  const runs = state.store.profiles.filter((p) => p.id === EVERYONE || p.id === character.profile);
  const hasRule = runs.some((p) => p.autopilot.some((r) => r.enabled === true));
  const toggle = () => attempt(() => core.intent({ op: "automation.autopilot", character: character.name, on: !on }));
  return (
    <button
      type="button"
      class={on ? "auto-toggle on" : "auto-toggle"}
      data-testid="auto-toggle"
      aria-pressed={on ? "true" : "false"}
      title={hasRule ? AUTO_TITLE : AUTO_TITLE_NO_RULES}
      onClick={toggle}
    >
      {on ? AUTO_ON : AUTO_OFF}
    </button>
  );
}

/** "No profile" and every profile but Everyone; the one the class gives is marked. Choosing assigns it. */
function ProfileChoice({
  session,
  automation,
  core,
  attempt,
}: {
  session: string;
  automation: AutomationStore;
  core: IntentSink;
  attempt: (action: () => void) => void;
}) {
  const state = useAutomation(automation);
  const character = state.characters.find((c) => c.session === session);
  const profiles = state.store.profiles.filter((p) => p.id !== EVERYONE);
  if (!character) {
    return (
      <select data-testid="profile-select" value="" disabled>
        <option value="">{NO_PROFILE}</option>
      </select>
    );
  }
  const choose = (profile: string) => attempt(() => core.intent({ op: "automation.assign", character: character.name, profile }));
  return (
    <select data-testid="profile-select" value={character.profile ?? NONE} onChange={(e) => choose(e.currentTarget.value)}>
      <option value={NONE}>{NO_PROFILE}</option>
      {profiles.map((p) => (
        <option key={p.id} value={p.id}>
          {p.id === character.classProfile ? `${p.name}${FROM_CLASS}` : p.name}
        </option>
      ))}
    </select>
  );
}
