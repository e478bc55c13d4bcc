// The version history shown under "What's new", newest first. Add an entry with every
// release; the first entry's version is the running client's.

export interface VersionEntry {
  version: string;
  changes: string[];
}

export const VERSION_HISTORY: readonly VersionEntry[] = [
  {
    version: "0.2.62",
    changes: [
      "Settings are sorted into ten sections, from General to What's new, and the side panel's gear opens the frame settings.",
      "The frame settings choose the watched buffs, what a click on a missing buff casts, and the click rules of the party and enemy frames.",
      "Account sync and backup: download, copy as text, restore from a file or the desktop backup, and sync with your game account.",
    ],
  },
  {
    version: "0.2.61",
    changes: [
      "The experimental combat overlay shows movable party and target frames over the master character, with scrolling combat numbers.",
      "The party and room frames, the chat and the meters can move into windows of their own.",
      "The desktop client offers a newer version shortly after it starts and installs it with one button.",
    ],
  },
  {
    version: "0.2.60",
    changes: [
      "The autopilot picks combat actions by your rules, with groups, recipes and a hold after you stop typing.",
      "Triggers fire on game lines, fading buffs and low health, and can run Lua scripts in a sandbox.",
      "Up to four characters play at once, each in its own window; linked play shows them in one.",
    ],
  },
];
