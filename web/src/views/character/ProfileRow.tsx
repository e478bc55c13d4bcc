// The row under a character window's header once the character is in the game: the class
// tag, the profile the window plays with and the autopilot toggle. Profiles and the
// autopilot are not there yet, so the selector offers only "No profile" and the toggle
// stays off.

import { AUTO_OFF, CLASS_TAG_TITLE, NO_PROFILE, PROFILE_LABEL } from "./strings";

export function ProfileRow({ status }: { status: Record<string, unknown> | null | undefined }) {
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
        <select data-testid="profile-select" value="" disabled>
          <option value="">{NO_PROFILE}</option>
        </select>
      </label>
      <button type="button" class="auto-toggle" data-testid="auto-toggle" aria-pressed="false" disabled>
        {AUTO_OFF}
      </button>
    </div>
  );
}
