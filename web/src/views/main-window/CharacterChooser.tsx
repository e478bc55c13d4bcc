// The character chooser: connect a saved name, a saved name while saving its password
// (desktop), or a new character with or without the offer to save it; forget a saved name
// after a confirmation. Up and Down move between the choices, wrapping around.

import type { TargetedKeyboardEvent } from "preact";
import { useEffect, useId, useRef, useState } from "preact/hooks";
import type { MainIntent } from "../../core/intents";
import { Modal } from "../shared";
import {
  ADD_CHARACTER,
  ANOTHER_CHARACTER,
  CANCEL,
  CHOOSER_HINT_BROWSER,
  CHOOSER_HINT_DESKTOP,
  CONNECT_REMEMBER_NAME,
  CONNECT_SAVE_PASSWORD,
  CONNECT_UPDATE_PASSWORD,
  FORGET,
  FORGET_TEXT,
  forgetName,
  forgetQuestion,
  NEW_CHARACTER,
  NEW_CHARACTER_SAVE,
  SAVED_CHARACTERS,
} from "./strings";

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

  // The password marks are read afresh each time the chooser opens, for the game of the
  // window it replaces when it replaces one.
  useEffect(() => {
    if (desktop) send({ op: "main.chooserMarks", ...withReplace });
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
        title={replace === undefined ? ADD_CHARACTER : ANOTHER_CHARACTER}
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
            <ul class="chooser-names" aria-label={SAVED_CHARACTERS}>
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
                      aria-label={`${stored[name] ? CONNECT_UPDATE_PASSWORD : CONNECT_SAVE_PASSWORD}: ${name}`}
                      onClick={() => choose({ op: "main.chooseName", name, savePassword: true, ...withReplace })}
                    >
                      {stored[name] ? CONNECT_UPDATE_PASSWORD : CONNECT_SAVE_PASSWORD}
                    </button>
                  )}
                  <button
                    type="button"
                    class="chooser-forget"
                    data-choice
                    data-forget={name}
                    aria-label={forgetName(name)}
                    onClick={() => setForgetting(name)}
                  >
                    {FORGET}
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
              {NEW_CHARACTER}
            </button>
            <button
              type="button"
              data-choice
              data-testid="chooser-new-save"
              onClick={() => choose({ op: "main.add", offerSave: true, ...withReplace })}
            >
              {desktop ? NEW_CHARACTER_SAVE : CONNECT_REMEMBER_NAME}
            </button>
          </div>
        </div>
        <div class="modal-buttons">
          <button type="button" data-testid="chooser-cancel" onClick={onClose}>
            {CANCEL}
          </button>
        </div>
      </Modal>
      {forgetting !== null && (
        <Modal
          title={forgetQuestion(forgetting)}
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
              {FORGET}
            </button>
            <button type="button" data-testid="forget-no" data-autofocus onClick={() => setForgetting(null)}>
              {CANCEL}
            </button>
          </div>
        </Modal>
      )}
    </>
  );
}
