// The character chooser: connect a saved name, a saved name while saving its password
// (desktop), or a new character with or without the offer to save it; forget a saved name
// after a confirmation. Up and Down move between the choices, wrapping around.

import type { TargetedKeyboardEvent } from "preact";
import { useEffect, useId, useRef, useState } from "preact/hooks";
import type { MainIntent } from "../../core/intents";
import { Modal } from "../shared";

export const CHOOSER_HINT_DESKTOP =
  "Choose a saved name, or decide whether a new character should offer to save its details after login. Use ↑/↓ and Enter.";
export const CHOOSER_HINT_BROWSER =
  "Choose a saved name or connect another character. You enter the password each time; the web client remembers names only.";
export const FORGET_TEXT =
  "Remove this name from the character menu and delete its saved passwords for the Live Game, Dev/Test and Telnet connections on this computer?";

export interface CharacterChooserProps {
  desktop: boolean;
  /** The saved names, in the order saved. */
  names: readonly string[];
  /** Per saved name, whether a password is stored for it (the chooserMarks answer). */
  stored?: Readonly<Record<string, boolean>>;
  /** The window the chosen character replaces ("Another character"); absent to add one. */
  replace?: string;
  /** Sends main.chooseName, main.add, main.forget and, on opening in desktop mode, main.chooserMarks. */
  send: (intent: MainIntent) => void;
  onClose: () => void;
}

export function CharacterChooser({ desktop, names, stored = {}, replace, send, onClose }: CharacterChooserProps) {
  const [forgetting, setForgetting] = useState<string | null>(null);
  const list = useRef<HTMLDivElement>(null);
  const id = useId();
  const withReplace = replace === undefined ? {} : { replace };

  // The password marks are read afresh each time the chooser opens.
  useEffect(() => {
    if (desktop) send({ op: "main.chooserMarks" });
  }, []);

  const choose = (intent: MainIntent) => {
    onClose();
    send(intent);
  };

  const onListKeyDown = (e: TargetedKeyboardEvent<HTMLDivElement>) => {
    if (e.key !== "ArrowUp" && e.key !== "ArrowDown") return;
    if (e.altKey || e.ctrlKey || e.metaKey || e.shiftKey) return;
    const choices = [...e.currentTarget.querySelectorAll<HTMLElement>("[data-choice]")];
    if (choices.length === 0) return;
    e.preventDefault();
    const at = choices.indexOf(document.activeElement as HTMLElement);
    const next =
      e.key === "ArrowDown" ? (at + 1) % choices.length : at < 0 ? choices.length - 1 : (at - 1 + choices.length) % choices.length;
    choices[next]!.focus();
  };

  const forget = (name: string) => {
    setForgetting(null);
    send({ op: "main.forget", name });
  };

  // A forgotten name's buttons go away; the keyboard then moves to the first choice.
  useEffect(() => {
    const root = list.current;
    const dialog = root?.closest("[role=dialog]");
    if (!root || !dialog || forgetting !== null || dialog.contains(document.activeElement)) return;
    root.querySelector<HTMLElement>("[data-choice]")?.focus();
  }, [names]);

  return (
    <>
      <Modal
        title={replace === undefined ? "Add character" : "Another character"}
        onClose={onClose}
        describedBy={`${id}-hint`}
        class="chooser"
        testId="chooser"
      >
        <p class="modal-text" id={`${id}-hint`} data-testid="chooser-hint">
          {desktop ? CHOOSER_HINT_DESKTOP : CHOOSER_HINT_BROWSER}
        </p>
        <div class="chooser-choices" ref={list} onKeyDown={onListKeyDown}>
          {names.length > 0 && (
            <ul class="chooser-names" aria-label="Saved characters">
              {names.map((name) => (
                <li key={name} class="chooser-name" data-testid="chooser-name">
                  <button
                    type="button"
                    class="chooser-connect"
                    data-choice
                    onClick={() => choose({ op: "main.chooseName", name, savePassword: false, ...withReplace })}
                  >
                    {name}
                  </button>
                  {desktop && (
                    <button
                      type="button"
                      class="chooser-save"
                      data-choice
                      aria-label={`${stored[name] ? "Connect and update password" : "Connect and save password"}: ${name}`}
                      onClick={() => choose({ op: "main.chooseName", name, savePassword: true, ...withReplace })}
                    >
                      {stored[name] ? "Connect and update password" : "Connect and save password"}
                    </button>
                  )}
                  <button
                    type="button"
                    class="chooser-forget"
                    data-choice
                    data-forget={name}
                    aria-label={`Forget ${name}`}
                    onClick={() => setForgetting(name)}
                  >
                    Forget
                  </button>
                </li>
              ))}
            </ul>
          )}
          <div class="chooser-new">
            <button
              type="button"
              data-choice
              data-testid="chooser-new"
              onClick={() => choose({ op: "main.add", offerSave: false, ...withReplace })}
            >
              New character
            </button>
            <button
              type="button"
              data-choice
              data-testid="chooser-new-save"
              onClick={() => choose({ op: "main.add", offerSave: true, ...withReplace })}
            >
              {desktop ? "New character with save option" : "Connect and remember name"}
            </button>
          </div>
        </div>
        <div class="modal-buttons">
          <button type="button" data-testid="chooser-cancel" onClick={onClose}>
            Cancel
          </button>
        </div>
      </Modal>
      {forgetting !== null && (
        <Modal
          title={`Forget ${forgetting}?`}
          onClose={() => setForgetting(null)}
          describedBy={`${id}-forget`}
          class="confirm"
          testId="forget-confirm"
        >
          <p class="modal-text" id={`${id}-forget`}>
            {FORGET_TEXT}
          </p>
          <div class="modal-buttons">
            <button type="button" class="danger" data-testid="forget-yes" onClick={() => forget(forgetting)}>
              Forget
            </button>
            <button type="button" data-testid="forget-no" data-autofocus onClick={() => setForgetting(null)}>
              Cancel
            </button>
          </div>
        </Modal>
      )}
    </>
  );
}
