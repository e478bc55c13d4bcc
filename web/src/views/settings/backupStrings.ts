// Player-facing texts of the backup and account sync screens.

export const SYNC_TITLE = "Sync settings with your game account";
export const SYNC_HINT =
  "Move your setup between Mac and Windows: sync to your account on one computer, then sync from it on the other. This includes profiles, triggers, client aliases, autopilot rules, keys, saved character names, frame controls, display and layout preferences. Passwords and monitor positions stay on this computer. Saved pop-out windows reopen the next time you start the client.";
export const CHARACTER = "Character";
export const REFRESH = "Refresh account settings";
export const LOG_IN_FIRST = "Log a character in to choose its account.";
export const NO_ACCOUNT = "This character has no account. Use account create or account join in the game first.";
export const accountSynced = (account: string, date: string) => `Account: ${account} · last synced ${date}`;
export const accountEmpty = (account: string) => `Account: ${account} · no settings stored yet`;
export const SYNC_TO = "Sync settings to account";
export const SYNC_FROM = "Sync settings from account";
export const WORKING = "Working…";
export const CHANGED_ACCOUNTS = "This character changed accounts. Refresh before syncing.";
export const CHANGED_CHARACTER = "The selected character changed. Please try again.";
export const STORED_CHANGED = "The stored settings changed. Choose Sync settings from account again to review the latest copy.";
export const toTitle = (account: string) => `Replace settings stored on ${account}?`;
export const TO_BUTTON = "Sync to account";
export const TO_TEXT = "This replaces the account's stored client setup. Your current client keeps running.";
export const fromTitle = (account: string) => `Load settings from ${account}?`;
export const FROM_BUTTON = "Load account settings";
export const FROM_TEXT =
  "This replaces your setup on this computer. Connected characters stay logged in. Autopilot switches start off. You can undo the load here.";
export const summarySaved = (summary: string, date: string) => `${summary} · saved ${date}.`;
export const syncedTo = (account: string) => `Settings synced to ${account}. On your other computer, choose Sync settings from account.`;
export const loadedFrom = (account: string) =>
  `Settings loaded from ${account}. Autopilot switches are off; your rules are ready to enable when you want them.`;
export const UNDO = "Undo last settings load";
export const UNDONE = "Your previous settings were restored. Autopilot switches remain off.";

export const BACKUP_TITLE = "Backup and moving to another computer";
export const BACKUP_HINT =
  "Your saved character names, profiles, triggers, aliases, requests, autopilot rules, keys, frame settings and preferences are kept on this computer. Updating the client does not touch them. No passwords are part of them.";
export const backupFileAt = (path: string, date: string) =>
  `A copy is also written to ${path} every time you change something (last written ${date}). Copy that file to the same folder on another computer and press Restore there.`;
export const BACKUP_FILE_NEXT =
  "A copy is also written to Documents/Kestrel Moor New Client/settings-backup.json the next time you change something.";
export const BROWSER_NOTE =
  "Settings are saved in this browser for this site. Clearing site data or using a different browser does not carry them over. Download a backup or sync settings to your game account before switching devices. Passwords are never included.";
export const RESTORE_FILE_BACKUP = "Restore from the backup file";
export const IMPORT_OLD = "Import from Kestrel Moor Client";
export const DOWNLOAD = "Download settings backup";
export const RESTORE_FROM_FILE = "Restore from a file…";
export const COPY_TEXT = "Copy everything as text";
export const RESTORE_FROM_TEXT = "Restore from text…";
export const HIDE = "Hide";
export const DOWNLOAD_STARTED = "Backup download started. Keep the file somewhere safe.";
export const DOWNLOAD_FAILED = "The download could not start. Copy the backup text instead.";
export const FILE_TOO_LARGE = "Choose a settings backup smaller than 5 MB.";
export const FILE_UNREADABLE = "That file could not be read.";
export const COPIED = "Copied. Paste it into a file or a message to yourself.";
export const SELECT_AND_COPY = "Select the text below and copy it.";
export const PASTE_PLACEHOLDER = "Paste the backup text here";
export const RESTORE_THIS = "Restore this";
export const RESTORE_TITLE = "Replace your settings with this backup?";
export const RESTORE_BUTTON = "Restore the backup";
export const restoreHolds = (date: string, summary: string) => `The backup from ${date} holds ${summary}.`;
export const RESTORE_TEXT = "Everything you have set up in this client now is replaced by it. Autopilot switches stay off.";
export const RESTORED = "Restored.";
export const CANCEL = "Cancel";
export const UNKNOWN_DATE = "an unknown date";

/** A stored time in the local date and time format; "an unknown date" when unreadable. */
export function dateText(iso: string | undefined): string {
  const date = iso ? new Date(iso) : null;
  return date && !Number.isNaN(date.getTime()) ? date.toLocaleString() : UNKNOWN_DATE;
}
