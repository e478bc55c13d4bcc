// The main window's fixed texts.

import type { Target } from "../../core/events";

export const TARGET_LABELS: Record<Target, string> = {
  telnet: "Local Telnet compatibility",
  direct: "Live Game",
  development: "Dev/Test",
};
