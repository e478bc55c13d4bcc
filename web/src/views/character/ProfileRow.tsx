// The row under a character window's header once the character is in the game: the class
// tag, the profile the window plays with and the autopilot toggle. The autopilot is not
// there yet, so its toggle stays off.

import type { IntentSink } from "../../core/intents";
import { useAutomation, type AutomationStore } from "../automation";
import { AUTO_OFF, CLASS_TAG_TITLE, FROM_CLASS, NO_PROFILE, PROFILE_LABEL } from "./strings";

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
      <button type="button" class="auto-toggle" data-testid="auto-toggle" aria-pressed="false" disabled>
        {AUTO_OFF}
      </button>
    </div>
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
