// The settings documents as the views read them, and the Settings window.

export { followStorageChanges, type Preferences, SettingsStore } from "./settingsStore";
export { SettingsWindow } from "./SettingsWindow";
export { useSetting } from "./useSettings";
export { FrameSettingsEditor, type FrameSettingsDoc, type FrameSettingsEdit, useFrameChoices } from "./FrameSettingsEditor";
export { FRAME_SETTINGS } from "./frameSettingsStrings";
export type { SettingsSection } from "./strings";
export { FrameSettingsWindow } from "./FrameSettingsWindow";
