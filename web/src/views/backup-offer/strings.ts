// The start-up offer's fixed texts.

export const backupFound = (date: string) => `A settings backup from ${date} was found`;
export const oldClientFound = (date: string) => `Your Kestrel Moor Client settings from ${date} were found`;
export const withSummary = (found: string, summary: string) => `${found} (${summary}).`;
export const RESTORE_IT = "Restore it";
export const IMPORT_THEM = "Import them";
export const START_FRESH = "Start fresh";
export const RESTORED = "Your settings were restored from the backup.";
export const IMPORTED = "Your Kestrel Moor Client settings were imported.";
export const UNKNOWN_DATE = "an unknown date";
