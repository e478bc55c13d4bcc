// The shared command line below the grid (the layout's input mode "single"): one command
// box for every window, with a "Send to" choice of the selected window, any one window, or
// everyone in the selected window's game. What a command does is the core's (entry.submit
// with every chosen session); the line has its own input history.

import type { Ref } from "preact";
import { useEffect, useImperativeHandle, useRef, useState } from "preact/hooks";
import type { WindowsDocument } from "../../core/events";
import type { IntentSink } from "../../core/intents";
import { CommandBox, type CommandBoxHandle, typedKeyForCommandLine } from "../character";
import type { SessionStore } from "../session";
import {
  chosenWindows,
  SEND_EVERYONE,
  SEND_SELECTED,
  sendToWindowText,
  SHARED_HISTORY,
  sharedPlaceholder,
  validSendTo,
  type SendTo,
} from "./sharedLine";
import { EVERYONE_IN_GAME, SELECTED_WINDOW, SEND_TO_LABEL } from "./strings";

interface Props {
  doc: WindowsDocument;
  core: IntentSink;
  store: SessionStore;
  keepInput?: boolean;
  historyButton?: boolean;
  attempt: (action: () => void) => void;
  ref?: Ref<CommandBoxHandle>;
}

/** True while any of the sessions is at a password prompt; renders again when that changes. */
function usePasswordPrompt(store: SessionStore, sessions: readonly string[]): boolean {
  const read = () => sessions.some((id) => store.get(id).snap?.passwordPrompt === true);
  const [prompt, setPrompt] = useState(read);
  const key = sessions.join(" ");
  useEffect(() => {
    setPrompt(read());
    return store.subscribe((changed) => {
      if (sessions.includes(changed)) setPrompt(read());
    });
  }, [store, key]);
  return prompt;
}

export function SharedCommandLine({ doc, core, store, keepInput = false, historyButton = false, attempt, ref }: Props) {
  const [choice, setChoice] = useState<SendTo>(SEND_SELECTED);
  const sendTo = validSendTo(doc, choice);
  const chosen = chosenWindows(doc, sendTo);
  const sessions = chosen.map((w) => w.id);
  const passwordPrompt = usePasswordPrompt(store, sessions);
  const box = useRef<CommandBoxHandle>(null);

  useImperativeHandle(ref, () => ({ focus: () => box.current?.focus() }), []);

  // A key typed where no field keeps it goes into the shared line.
  useEffect(() => {
    const onKeyDown = (e: KeyboardEvent) => {
      if (typedKeyForCommandLine(e)) box.current?.focus();
    };
    document.addEventListener("keydown", onKeyDown);
    return () => document.removeEventListener("keydown", onKeyDown);
  }, []);

  if (sessions.length === 0) return null;

  // An empty line connects the one chosen window when it is closed or idle.
  const onReconnect = () => {
    if (chosen.length === 1) attempt(() => void core.intent({ op: "main.reconnect", window: chosen[0]!.id }));
  };

  return (
    <div class="shared-command-line command-row" data-testid="shared-command-line">
      <label class="send-to">
        <span class="send-to-label">{SEND_TO_LABEL}</span>
        <select data-testid="send-to" value={sendTo} onChange={(e) => setChoice(e.currentTarget.value)}>
          <option value={SEND_SELECTED}>{SELECTED_WINDOW}</option>
          {doc.windows.map((w) => (
            <option key={w.id} value={w.id}>
              {sendToWindowText(w)}
            </option>
          ))}
          <option value={SEND_EVERYONE}>{EVERYONE_IN_GAME}</option>
        </select>
      </label>
      <CommandBox
        ref={box}
        core={core}
        history={SHARED_HISTORY}
        sessions={sessions}
        passwordPrompt={passwordPrompt}
        keepInput={keepInput}
        historyButton={historyButton}
        placeholder={sharedPlaceholder(sendTo)}
        onReconnect={onReconnect}
        attempt={attempt}
        testId="shared-command-input"
      />
    </div>
  );
}
