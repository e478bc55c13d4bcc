// The Profiles window, where the player edits the automation profiles.

export { ProfilesWindow } from "./ProfilesWindow";
