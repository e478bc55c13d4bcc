// What screen readers are told: the announcer and its live region.

export { AnnouncementRegion } from "./AnnouncementRegion";
export { readStatus, useAnnouncer } from "./announcer";
