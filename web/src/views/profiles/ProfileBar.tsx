// The bar above most tabs of the Profiles window: which profile is edited, its name, the
// buttons that add, copy, export, import and delete profiles, who receives it by class,
// and the profile each logged-in character plays with.

import { useId, useMemo, useState } from "preact/hooks";
import type { AutomationProfile, AutomationState } from "../../core/events";
import type { IntentSink } from "../../core/intents";
import { Modal } from "../shared";
import { Field, Hint } from "./fields";
import {
  ADD_THIS_PROFILE,
  CHOOSE_FILE,
  FILE_UNREADABLE,
  CANCEL,
  characterProfileLabel,
  CLASSES,
  COPIED,
  COPY,
  COPY_BY_HAND,
  COPY_TO_CLIPBOARD,
  copyName,
  DELETE,
  DELETE_THIS_PROFILE,
  deleteQuestion,
  deleteText,
  EACH_WINDOW,
  EVERYONE_TEXT,
  EXPORT,
  EXPORT_HINT,
  EXPORT_LABEL,
  FROM_ITS_CLASS,
  GIVEN_TO,
  IMPORT,
  IMPORT_HINT,
  IMPORT_LABEL,
  NAME_LABEL,
  NEW,
  NEW_PROFILE_NAME,
  NO_PROFILE,
  PROFILE_LABEL,
  USE_ITS_CLASS,
} from "./strings";

export const EVERYONE = "everyone";
/** The selector's value for "No profile": the character gets only Everyone. */
const NONE = "none";
/** The longest name the player may type. */
const NAME_LIMIT = 30;

interface Props {
  state: AutomationState;
  profile: AutomationProfile;
  core: IntentSink;
  /** Runs an action that sends intents; a failure shows as a banner. */
  attempt: (action: () => void) => void;
  save: (profile: AutomationProfile) => void;
  select: (id: string) => void;
}

type Panel = "export" | "import" | null;

export function ProfileBar({ state, profile, core, attempt, save, select }: Props) {
  const [panel, setPanel] = useState<Panel>(null);
  const [deleting, setDeleting] = useState(false);
  const everyone = profile.id === EVERYONE;
  const id = useId();

  const add = (intent: Parameters<IntentSink["intent"]>[0]) =>
    attempt(() => {
      const answer = core.intent(intent) as { id?: unknown };
      if (typeof answer?.id === "string") select(answer.id);
    });

  const toggle = (next: Panel) => setPanel((shown) => (shown === next ? null : next));

  return (
    <section class="profile-bar" data-testid="profile-bar" aria-label={PROFILE_LABEL}>
      <div class="profile-bar-row">
        <label class="profiles-field">
          {PROFILE_LABEL}
          <select data-testid="profile-choice" value={profile.id} onChange={(e) => select(e.currentTarget.value)}>
            {state.store.profiles.map((p) => (
              <option key={p.id} value={p.id}>
                {p.name}
              </option>
            ))}
          </select>
        </label>
        {!everyone && (
          <label class="profiles-field">
            {NAME_LABEL}
            <Field
              key={profile.id}
              data-testid="profile-name"
              value={profile.name}
              maxLength={NAME_LIMIT}
              commitOn="blur"
              onCommit={(name) => name.trim() !== "" && save({ ...profile, name })}
            />
          </label>
        )}
        <div class="profile-bar-buttons">
          <button type="button" onClick={() => add({ op: "automation.profile.new", name: NEW_PROFILE_NAME })}>
            {NEW}
          </button>
          <button type="button" onClick={() => add({ op: "automation.profile.copy", id: profile.id, name: copyName(profile.name) })}>
            {COPY}
          </button>
          <button type="button" aria-expanded={panel === "export"} aria-controls={`${id}-export`} onClick={() => toggle("export")}>
            {EXPORT}
          </button>
          <button type="button" aria-expanded={panel === "import"} aria-controls={`${id}-import`} onClick={() => toggle("import")}>
            {IMPORT}
          </button>
          {!everyone && (
            <button type="button" class="danger" onClick={() => setDeleting(true)}>
              {DELETE}
            </button>
          )}
        </div>
      </div>
      {panel === "export" && <ExportPanel id={`${id}-export`} profile={profile} core={core} attempt={attempt} />}
      {panel === "import" && (
        <ImportPanel
          id={`${id}-import`}
          core={core}
          onAdded={(added) => {
            setPanel(null);
            select(added);
          }}
        />
      )}
      {everyone ? <p class="profiles-note">{EVERYONE_TEXT}</p> : <ClassToggles profile={profile} save={save} />}
      {state.characters.length > 0 && <CharacterProfiles state={state} core={core} attempt={attempt} />}
      {deleting && (
        <DeleteDialog
          profile={profile}
          onCancel={() => setDeleting(false)}
          onDelete={() =>
            attempt(() => {
              core.intent({ op: "automation.profile.delete", id: profile.id });
              setDeleting(false);
              select(EVERYONE);
            })
          }
        />
      )}
    </section>
  );
}

function ExportPanel({
  id,
  profile,
  core,
  attempt,
}: {
  id: string;
  profile: AutomationProfile;
  core: IntentSink;
  attempt: (action: () => void) => void;
}) {
  const [note, setNote] = useState("");
  const text = useMemo(() => {
    let exported = "";
    attempt(() => {
      const answer = core.intent({ op: "automation.profile.export", id: profile.id }) as { text?: unknown };
      exported = typeof answer?.text === "string" ? answer.text : "";
    });
    return exported;
  }, [core, profile]);

  const copy = () => {
    const clipboard = typeof navigator === "undefined" ? undefined : navigator.clipboard;
    if (!clipboard) {
      setNote(COPY_BY_HAND);
      return;
    }
    clipboard.writeText(text).then(
      () => setNote(COPIED),
      () => setNote(COPY_BY_HAND),
    );
  };

  return (
    <div class="profiles-panel" id={id} data-testid="export-panel">
      <Hint text={EXPORT_HINT} id={`${id}-hint`} />
      <textarea
        data-testid="export-text"
        aria-label={EXPORT_LABEL}
        aria-describedby={`${id}-hint`}
        readOnly
        rows={8}
        value={text}
        spellcheck={false}
        onFocus={(e) => e.currentTarget.select()}
      />
      <div class="profiles-panel-buttons">
        <button type="button" onClick={copy}>
          {COPY_TO_CLIPBOARD}
        </button>
        <span class="profiles-note" role="status" data-testid="copy-note">
          {note}
        </span>
      </div>
    </div>
  );
}

function ImportPanel({ id, core, onAdded }: { id: string; core: IntentSink; onAdded: (id: string) => void }) {
  const [text, setText] = useState("");
  const [error, setError] = useState("");

  const add = () => {
    try {
      const answer = core.intent({ op: "automation.profile.import", text }) as { id?: unknown };
      setError("");
      if (typeof answer?.id === "string") onAdded(answer.id);
    } catch (failure) {
      setError(failure instanceof Error ? failure.message : String(failure));
    }
  };

  return (
    <div class="profiles-panel" id={id} data-testid="import-panel">
      <Hint text={IMPORT_HINT} id={`${id}-hint`} />
      <textarea
        data-testid="import-text"
        aria-label={IMPORT_LABEL}
        aria-describedby={`${id}-hint ${id}-error`}
        aria-invalid={error ? "true" : undefined}
        rows={6}
        value={text}
        spellcheck={false}
        onInput={(e) => setText(e.currentTarget.value)}
      />
      <div class="profiles-panel-buttons">
        <label class="profiles-file">
          <input
            type="file"
            accept=".json,.txt,application/json,text/plain"
            data-testid="import-file"
            onChange={(e) => {
              const file = e.currentTarget.files?.[0];
              e.currentTarget.value = "";
              if (!file) return;
              file.text().then(
                (content) => {
                  setText(content);
                  setError("");
                },
                () => setError(FILE_UNREADABLE),
              );
            }}
          />
          <span>{CHOOSE_FILE}</span>
        </label>
        <button type="button" onClick={add}>
          {ADD_THIS_PROFILE}
        </button>
        <span class="profiles-error" id={`${id}-error`} role="alert" data-testid="import-error">
          {error}
        </span>
      </div>
    </div>
  );
}

function ClassToggles({ profile, save }: { profile: AutomationProfile; save: (profile: AutomationProfile) => void }) {
  const has = (cls: string) => profile.classes.some((c) => c.toLowerCase() === cls.toLowerCase());
  const set = (cls: string, on: boolean) => {
    const others = profile.classes.filter((c) => c.toLowerCase() !== cls.toLowerCase());
    save({ ...profile, classes: on ? [...others, cls] : others });
  };
  return (
    <fieldset class="profile-classes" data-testid="class-toggles">
      <legend>{GIVEN_TO}</legend>
      {CLASSES.map((cls) => (
        <label key={cls} class="profile-class">
          <input type="checkbox" checked={has(cls)} onChange={(e) => set(cls, e.currentTarget.checked)} />
          {cls}
        </label>
      ))}
    </fieldset>
  );
}

function CharacterProfiles({ state, core, attempt }: { state: AutomationState; core: IntentSink; attempt: (action: () => void) => void }) {
  const profiles = state.store.profiles.filter((p) => p.id !== EVERYONE);
  const assign = (character: string, profile: string | null) =>
    attempt(() => void core.intent({ op: "automation.assign", character, profile }));
  return (
    <div class="profile-characters" data-testid="character-profiles">
      <p class="profiles-note">{EACH_WINDOW}</p>
      <ul>
        {state.characters.map((c) => (
          <li key={c.session} data-testid="character-profile">
            <span class="profile-character-name">{c.name}</span>
            <span class="profile-character-class">{c.className}</span>
            <select
              aria-label={characterProfileLabel(c.name)}
              value={c.profile ?? NONE}
              onChange={(e) => {
                const chosen = e.currentTarget.value;
                e.currentTarget.value = c.profile ?? NONE;
                assign(c.name, chosen);
              }}
            >
              <option value={NONE}>{NO_PROFILE}</option>
              {profiles.map((p) => (
                <option key={p.id} value={p.id}>
                  {p.name}
                </option>
              ))}
            </select>
            {c.assigned !== null ? (
              <button type="button" onClick={() => assign(c.name, null)}>
                {USE_ITS_CLASS}
              </button>
            ) : (
              c.profile !== null && <span class="profiles-note">{FROM_ITS_CLASS}</span>
            )}
          </li>
        ))}
      </ul>
    </div>
  );
}

function DeleteDialog({ profile, onCancel, onDelete }: { profile: AutomationProfile; onCancel: () => void; onDelete: () => void }) {
  const id = useId();
  return (
    <Modal title={deleteQuestion(profile.name)} onClose={onCancel} describedBy={`${id}-text`} testId="delete-profile">
      <p class="modal-text" id={`${id}-text`}>
        {deleteText(profile.triggers.length, profile.aliases.length, profile.requests.length, profile.autopilot.length)}
      </p>
      <div class="modal-buttons">
        <button type="button" onClick={onCancel} data-autofocus>
          {CANCEL}
        </button>
        <button type="button" class="danger" onClick={onDelete}>
          {DELETE_THIS_PROFILE}
        </button>
      </div>
    </Modal>
  );
}
