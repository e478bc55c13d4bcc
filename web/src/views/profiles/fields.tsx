// Small pieces the Profiles window's tabs share: text fields that keep what the player
// types while they have the keyboard, and hints whose commands are set as code.

import type { TargetedEvent, TargetedKeyboardEvent, TextareaHTMLAttributes } from "preact";
import { useState } from "preact/hooks";

/** What the tabs set on their text fields besides the value. */
interface InputAttributes {
  class?: string;
  placeholder?: string;
  maxLength?: number;
  /** The id of a list of suggestions. */
  list?: string;
  "aria-label"?: string;
  "aria-invalid"?: "true";
  "data-testid"?: string;
}

export interface FieldProps extends InputAttributes {
  value: string;
  /** Receives the new text: as it is typed ("input"), or when the field loses the keyboard or on Enter ("blur"). */
  onCommit: (value: string) => void;
  commitOn?: "input" | "blur";
  /** Applied to the text as it is typed, for instance to remove white space. */
  clean?: (value: string) => string;
}

/**
 * A one-line text field over a value the core keeps. While the field has the keyboard it
 * shows what was typed, so an answer from the core cannot move the caret; afterwards it
 * shows the core's value again.
 */
export function Field({ value, onCommit, commitOn = "input", clean, ...rest }: FieldProps) {
  const [draft, setDraft] = useState<string | null>(null);

  const onInput = (e: TargetedEvent<HTMLInputElement>) => {
    const typed = e.currentTarget.value;
    const next = clean ? clean(typed) : typed;
    if (next !== typed) e.currentTarget.value = next;
    setDraft(next);
    if (commitOn === "input") onCommit(next);
  };
  const finish = () => {
    if (draft !== null && commitOn === "blur" && draft !== value) onCommit(draft);
    setDraft(null);
  };
  const onKeyDown = (e: TargetedKeyboardEvent<HTMLInputElement>) => {
    if (e.key === "Enter") finish();
  };

  return (
    <input
      type="text"
      autoComplete="off"
      spellcheck={false}
      {...rest}
      value={draft ?? value}
      onInput={onInput}
      onBlur={finish}
      onKeyDown={onKeyDown}
    />
  );
}

type AreaAttributes = Omit<TextareaHTMLAttributes<HTMLTextAreaElement>, "value" | "onInput" | "onBlur">;

export interface AreaProps extends AreaAttributes {
  value: string;
  /** Receives the new text as it is typed. */
  onCommit: (value: string) => void;
}

/** A text box over a value the core keeps, which shows what was typed while it has the keyboard. */
export function Area({ value, onCommit, ...rest }: AreaProps) {
  const [draft, setDraft] = useState<string | null>(null);
  const onInput = (e: TargetedEvent<HTMLTextAreaElement>) => {
    const next = e.currentTarget.value;
    setDraft(next);
    onCommit(next);
  };
  return <textarea spellcheck={false} {...rest} value={draft ?? value} onInput={onInput} onBlur={() => setDraft(null)} />;
}

/** A hint; the parts between backticks are commands, set as code. */
export function Hint({ text, id }: { text: string; id?: string }) {
  const parts = text.split("`");
  return (
    <p class="profiles-hint" id={id}>
      {parts.map((part, i) => (i % 2 === 1 ? <code key={i}>{part}</code> : part))}
    </p>
  );
}
