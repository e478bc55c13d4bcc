// The "Frame settings" tool window of the frames pop-out: the frame-settings editor
// without the side panel's part switches, with Done. The pop-out has no sessions of its
// own, so it names the characters it mirrors for the actor choices and hands every edit to
// the main window.

import type { IntentSink } from "../../core/intents";
import { ToolWindow } from "../tool-windows";
import { FrameSettingsEditor, type FrameSettingsDoc, type FrameSettingsEdit, useFrameChoices } from "./FrameSettingsEditor";
import { FRAME_SETTINGS } from "./frameSettingsStrings";
import type { SettingsStore } from "./settingsStore";
import { DONE } from "./strings";
import { useSetting } from "./useSettings";
import "./settings.css";

export interface FrameSettingsWindowProps {
  core: IntentSink;
  settings: SettingsStore;
  /** The logged-in characters' names, for the actor choices. */
  characters: string[];
  edit: (intent: FrameSettingsEdit) => void;
  attempt: (action: () => void) => void;
  onClose: () => void;
}

export function FrameSettingsWindow({ core, settings, characters, edit, attempt, onClose }: FrameSettingsWindowProps) {
  const frames = useSetting<FrameSettingsDoc | null>(settings, "frames");
  const choices = useFrameChoices(core, frames, characters);
  return (
    <ToolWindow id="frame-settings" title={FRAME_SETTINGS} core={core} onClose={onClose} testId="frame-settings-window">
      <div class="settings-window">
        <FrameSettingsEditor frames={frames} choices={choices} edit={edit} attempt={attempt} />
        <div class="setting-buttons">
          <button type="button" onClick={onClose}>
            {DONE}
          </button>
        </div>
      </div>
    </ToolWindow>
  );
}
