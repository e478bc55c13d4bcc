import type { Announcement } from "./announcer";
import { REGION_LABEL } from "./strings";
import "./screen-reader.css";

/** The polite live region a screen reader reads the window's announcements from. */
export function AnnouncementRegion({ entries }: { entries: readonly Announcement[] }) {
  return (
    <div class="announcements" role="log" aria-live="polite" aria-label={REGION_LABEL} data-testid="announcements">
      {entries.map((entry) => (
        <p key={entry.id}>{entry.text}</p>
      ))}
    </div>
  );
}
