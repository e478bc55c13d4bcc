// Player-facing texts of the update bar.

export const versionReady = (version: string) => `Version ${version} is ready.`;
export const UPDATE_DEFAULT_NOTE = "Installing it restarts the client, so finish what you are doing first.";
export const UPDATE_SYSTEM_NOTE = "This copy was installed for the whole computer: update it with your system's package manager.";
export const RESTART_AND_UPDATE = "Restart and update";
export const UPDATING = "Updating…";
export const LATER = "Later";
