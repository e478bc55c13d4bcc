// The offer to remember a character after it logged in: the name alone, or (desktop) the
// name and its password in the computer's credential store. The password lives only in the
// field itself: it is read from the field when sent and the field is emptied on closing.

import type { TargetedEvent } from "preact";
import { useCallback, useEffect, useId, useLayoutEffect, useRef, useState } from "preact/hooks";
import type { SaveDoneEvent, SaveOfferEvent } from "../../core/events";
import type { MainIntent } from "../../core/intents";
import { Modal } from "../shared";
import {
  NOT_NOW,
  PASSWORD_LABEL,
  rememberQuestion,
  SAVE_NAME,
  SAVE_NAME_PASSWORD,
  SAVE_NOTE_BROWSER,
  SAVE_PASSWORD_FAILED,
  SAVE_TEXT_BROWSER,
  SAVE_TEXT_DESKTOP,
} from "./strings";

export interface SaveDialogProps {
  desktop: boolean;
  offer: Omit<SaveOfferEvent, "type">;
  /** The latest saveDone for this dialog's window, as it arrives. */
  done?: SaveDoneEvent | null;
  /** Sends main.saveName and main.savePassword; false when the intent failed (its message is shown elsewhere). */
  send: (intent: MainIntent) => boolean | void;
  onClose: () => void;
}

export function SaveDialog({ desktop, offer, done, send, onClose }: SaveDialogProps) {
  const [asking, setAsking] = useState(desktop && offer.passwordKnown);
  const [pending, setPending] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const field = useRef<HTMLInputElement>(null);
  /** Whether the field was just shown and should take the keyboard. */
  const reveal = useRef(false);
  const id = useId();

  const clearField = () => {
    if (field.current) field.current.value = "";
  };

  const close = () => {
    clearField();
    onClose();
  };

  // The field empties itself when it leaves the page, however the dialog goes away.
  const attachField = useCallback((el: HTMLInputElement | null) => {
    if (!el && field.current) field.current.value = "";
    field.current = el;
  }, []);

  useLayoutEffect(() => {
    if (!reveal.current) return;
    reveal.current = false;
    field.current?.focus();
  }, [asking]);

  useEffect(() => {
    if (!pending || !done || done.window !== offer.window) return;
    setPending(false);
    if (done.ok) close();
    else {
      setFailure(done.error || SAVE_PASSWORD_FAILED);
      field.current?.select();
    }
  }, [done]);

  const saveName = () => {
    send({ op: "main.saveName", window: offer.window, name: offer.name });
    close();
  };

  const savePassword = (e?: TargetedEvent<HTMLFormElement>) => {
    e?.preventDefault();
    if (pending) return;
    if (!asking) {
      reveal.current = true;
      setAsking(true);
      return;
    }
    const password = field.current?.value ?? "";
    if (password === "") {
      field.current?.focus();
      return;
    }
    setFailure(null);
    setPending(true);
    // A refused intent brings no saveDone: the button is usable again at once.
    if (send({ op: "main.savePassword", window: offer.window, name: offer.name, password }) === false) setPending(false);
  };

  return (
    <Modal title={rememberQuestion(offer.name)} onClose={close} describedBy={`${id}-text`} class="save-dialog" testId="save-dialog">
      <form onSubmit={savePassword}>
        <div id={`${id}-text`}>
          <p class="modal-text" data-testid="save-text">
            {desktop ? SAVE_TEXT_DESKTOP : SAVE_TEXT_BROWSER}
          </p>
          {!desktop && (
            <p class="modal-text modal-note" data-testid="save-note">
              {SAVE_NOTE_BROWSER}
            </p>
          )}
        </div>
        {desktop && asking && (
          <label class="save-password">
            <span>{PASSWORD_LABEL}</span>
            <input
              ref={attachField}
              type="password"
              autocomplete="off"
              spellcheck={false}
              data-testid="save-password"
              data-autofocus
              onInput={() => setFailure(null)}
            />
          </label>
        )}
        {failure && (
          <p class="modal-failure" role="alert" data-testid="save-failure">
            {failure}
          </p>
        )}
        <div class="modal-buttons">
          <button type="button" data-testid="save-name" data-autofocus={!asking || undefined} onClick={saveName}>
            {SAVE_NAME}
          </button>
          {desktop && (
            <button type="submit" data-testid="save-name-password" disabled={pending}>
              {SAVE_NAME_PASSWORD}
            </button>
          )}
          <button type="button" data-testid="save-not-now" onClick={close}>
            {NOT_NOW}
          </button>
        </div>
      </form>
    </Modal>
  );
}
