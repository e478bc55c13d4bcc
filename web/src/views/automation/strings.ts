// What the automation dialogs say.

export const starterTitle = (name: string) => `New ${name} starter rules`;
export const starterText = (name: string) =>
  `This update has a newer starter autopilot for the ${name} profile. Yours has your own changes, so it was left as it is.`;
export const KEEP_MINE = "Keep mine";
export const ADD_SEPARATE = "Add as a separate profile";
export const USE_NEW = "Use the new rules";
export const STARTER_NOTE = "You won't be asked again about these rules. You can change your profiles any time under Profiles.";
