// The Scripts tab: the profile's named Lua scripts (choose, edit, save, delete) and a test
// bench that runs the code in the editor through the main window's script runner with
// sample values; what the script sends is listed, never sent.

import { useEffect, useId, useRef, useState } from "preact/hooks";
import type { AutomationProfile } from "../../core/events";
import type { LuaOutcome, ScriptRunner } from "../../platform/lua";
import { Modal, useRunCount } from "../shared";
import { Area, Field, Hint } from "./fields";
import {
  CANCEL,
  DELETE_SCRIPT,
  DELETE_SCRIPT_TEXT,
  deleteScriptQuestion,
  LUA_CODE,
  NEW_SCRIPT,
  NEW_SCRIPT_CODE,
  SAVE_SCRIPT,
  SCRIPT_LABEL,
  SCRIPT_NAME,
  SCRIPT_NAME_IN_USE,
  SCRIPT_NAME_RULE,
  SCRIPT_RENAMED,
  SCRIPT_SAVED,
  SCRIPTS_HINT,
  scriptCall,
  STOP_TEST,
  stopAllScripts,
  TEST_ARGUMENTS,
  TEST_CAPTURE,
  TEST_CHARACTER,
  TEST_FINISHED,
  TEST_HINT,
  TEST_LINE,
  TEST_RUNNING,
  TEST_SCRIPT,
  TEST_STOPPED,
  wouldSend,
} from "./strings";

type Script = AutomationProfile["scripts"][number];

const NAME_LIMIT = 40;
const CODE_LIMIT = 64_000;
const TEST_FIELD_LIMIT = 2048;
const NAME_RULE = /^[a-z][\w-]{0,39}$/i;

/** The sample values a test runs with. */
export const TEST_VALUES = { name: TEST_CHARACTER, hp: 45, maxhp: 100, mana: 70, maxmana: 100 };

interface Props {
  profile: AutomationProfile;
  /** Saves the profile; answers the profile as the core keeps it, or null when it failed. */
  save: (profile: AutomationProfile) => AutomationProfile | null;
  /** The main window's script runner; without it there is no test bench. */
  runner?: ScriptRunner;
}

interface Test {
  running: boolean;
  lines: string[];
  status: string;
}

function statusOf(outcome: LuaOutcome): string {
  if (outcome.status === "error") return outcome.message;
  return outcome.status === "stopped" ? TEST_STOPPED : TEST_FINISHED;
}

export function ScriptsTab({ profile, save, runner }: Props) {
  const id = useId();
  const [selected, setSelected] = useState("");
  const current = profile.scripts.find((s) => s.id === selected);
  const [draft, setDraft] = useState<{ for: string; name: string; code: string }>({ for: "", name: "", code: NEW_SCRIPT_CODE });
  const [saved, setSaved] = useState(false);
  const [deleting, setDeleting] = useState(false);
  const [args, setArgs] = useState("");
  const [line, setLine] = useState("");
  const [capture, setCapture] = useState("");
  const [test, setTest] = useState<Test | null>(null);
  const stopTest = useRef<(() => void) | null>(null);
  const count = useRunCount(runner);

  // A test still going when the tab goes is stopped.
  useEffect(() => () => stopTest.current?.(), []);

  const choose = (scriptId: string) => {
    const script = profile.scripts.find((s) => s.id === scriptId);
    setSelected(script ? script.id : "");
    setDraft(script ? { for: script.id, name: script.name, code: script.code } : { for: "", name: "", code: NEW_SCRIPT_CODE });
    setSaved(false);
  };
  // The chosen script went (deleted elsewhere): back to a new one.
  if (selected !== "" && !current) choose("");

  const name = draft.name.trim();
  const repeated = profile.scripts.some((s) => s.id !== selected && s.name.toLowerCase() === name.toLowerCase());
  const nameValid = NAME_RULE.test(name);
  const changed = !current || current.name !== name || current.code !== draft.code;
  const canSave = changed && nameValid && !repeated && draft.code.trim() !== "";
  const edit = (patch: Partial<{ name: string; code: string }>) => {
    setDraft({ ...draft, ...patch });
    setSaved(false);
  };

  const onSave = () => {
    if (!canSave) return;
    const script: Script = { id: current?.id ?? crypto.randomUUID(), name, code: draft.code };
    const scripts = current ? profile.scripts.map((s) => (s.id === current.id ? script : s)) : [...profile.scripts, script];
    if (!save({ ...profile, scripts })) return;
    setSelected(script.id);
    setDraft({ for: script.id, name: script.name, code: script.code });
    setSaved(true);
  };
  const onDelete = () => {
    setDeleting(false);
    if (!current) return;
    if (save({ ...profile, scripts: profile.scripts.filter((s) => s.id !== current.id) })) choose("");
  };

  const onTest = () => {
    if (!runner || test?.running || draft.code.trim() === "") return;
    const lines: string[] = [];
    const show = (text: string) => {
      lines.push(text);
      setTest((t) => (t ? { ...t, lines: [...lines] } : t));
    };
    setTest({ running: true, lines: [], status: TEST_RUNNING });
    const matches = capture !== "" ? [line, capture] : [line];
    stopTest.current = runner.run(
      draft.code,
      {
        matches,
        name: TEST_CHARACTER,
        values: TEST_VALUES,
        args,
        send: (command) => show(wouldSend(command)),
        echo: show,
      },
      (outcome) => {
        stopTest.current = null;
        setTest({ running: false, lines: [...lines], status: statusOf(outcome) });
      },
    );
  };

  return (
    <div class="scripts-tab" data-testid="scripts-tab">
      <Hint text={SCRIPTS_HINT} />
      <div class="scripts-choice">
        <label>
          {SCRIPT_LABEL}{" "}
          <select data-testid="script-choice" value={selected} onChange={(e) => choose(e.currentTarget.value)}>
            <option value="">{NEW_SCRIPT}</option>
            {profile.scripts.map((s) => (
              <option key={s.id} value={s.id}>
                {s.name}
              </option>
            ))}
          </select>
        </label>
        <button type="button" onClick={() => choose("")}>
          {NEW_SCRIPT}
        </button>
        {runner && count > 0 && (
          <button type="button" data-testid="stop-all-scripts" onClick={() => runner.stopAll()}>
            {stopAllScripts(count)}
          </button>
        )}
      </div>

      <label class="scripts-field">
        {SCRIPT_NAME}
        <Field
          key={`name-${draft.for}`}
          data-testid="script-name"
          maxLength={NAME_LIMIT}
          aria-invalid={name !== "" && (!nameValid || repeated) ? "true" : undefined}
          value={draft.name}
          onCommit={(value) => edit({ name: value })}
        />
      </label>
      {name !== "" && repeated && <p class="profiles-error">{SCRIPT_NAME_IN_USE}</p>}
      {name !== "" && !repeated && !nameValid && <p class="profiles-error">{SCRIPT_NAME_RULE}</p>}
      {current && name !== current.name && <p class="profiles-note">{SCRIPT_RENAMED}</p>}

      <label class="scripts-field">
        {LUA_CODE}
        <Area
          key={`code-${draft.for}`}
          class="scripts-code"
          data-testid="script-code"
          rows={10}
          maxLength={CODE_LIMIT}
          value={draft.code}
          onCommit={(code) => edit({ code })}
        />
      </label>
      <div class="scripts-actions">
        <button type="button" data-testid="save-script" disabled={!canSave} onClick={onSave}>
          {SAVE_SCRIPT}
        </button>
        {current && (
          <button type="button" class="danger" onClick={() => setDeleting(true)}>
            {DELETE_SCRIPT}
          </button>
        )}
        {saved && (
          <span class="profiles-note" role="status">
            {SCRIPT_SAVED}
          </span>
        )}
        {current && (
          <code class="scripts-call" data-testid="script-call">
            {scriptCall(current.name)}
          </code>
        )}
      </div>

      {runner && (
        <fieldset class="scripts-test">
          <legend>{TEST_SCRIPT}</legend>
          <p class="profiles-hint">{TEST_HINT}</p>
          <label class="scripts-field">
            {TEST_ARGUMENTS}
            <Field maxLength={TEST_FIELD_LIMIT} value={args} onCommit={setArgs} data-testid="test-arguments" />
          </label>
          <label class="scripts-field">
            {TEST_LINE}
            <Field maxLength={TEST_FIELD_LIMIT} value={line} onCommit={setLine} data-testid="test-line" />
          </label>
          <label class="scripts-field">
            {TEST_CAPTURE}
            <Field maxLength={TEST_FIELD_LIMIT} value={capture} onCommit={setCapture} data-testid="test-capture" />
          </label>
          <div class="scripts-actions">
            <button type="button" data-testid="test-script" disabled={test?.running === true || draft.code.trim() === ""} onClick={onTest}>
              {TEST_SCRIPT}
            </button>
            <button type="button" disabled={test?.running !== true} onClick={() => stopTest.current?.()}>
              {STOP_TEST}
            </button>
          </div>
          {test && (
            <>
              <p class="profiles-note" role="status" data-testid="test-status">
                {test.status}
              </p>
              <pre class="scripts-output" data-testid="test-output">
                {test.lines.join("\n")}
              </pre>
            </>
          )}
        </fieldset>
      )}

      {deleting && current && (
        <Modal
          title={deleteScriptQuestion(current.name)}
          onClose={() => setDeleting(false)}
          describedBy={`${id}-text`}
          testId="delete-script"
        >
          <p class="modal-text" id={`${id}-text`}>
            {DELETE_SCRIPT_TEXT}
          </p>
          <div class="modal-buttons">
            <button type="button" onClick={() => setDeleting(false)} data-autofocus>
              {CANCEL}
            </button>
            <button type="button" class="danger" onClick={onDelete}>
              {DELETE_SCRIPT}
            </button>
          </div>
        </Modal>
      )}
    </div>
  );
}
