// The desktop main window's offer to restore a backup file found at start.

export { StartupBackupOffer } from "./StartupBackupOffer";
