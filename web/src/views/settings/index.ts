// The settings documents as the views read them, and the Settings window.

export { followStorageChanges, type Preferences, SettingsStore } from "./settingsStore";
export { SettingsWindow } from "./SettingsWindow";
export { useSetting } from "./useSettings";
