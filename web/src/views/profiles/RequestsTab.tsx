// The Requests tab: what other windows may ask a character with this profile to do.

import type { AutomationProfile, RequestItem } from "../../core/events";
import { Field, Hint } from "./fields";
import {
  DELETE_REQUEST,
  NEW_REQUEST,
  REQUEST_COMMAND,
  REQUEST_COMMAND_PLACEHOLDER,
  REQUEST_NAME,
  REQUEST_NAME_PLACEHOLDER,
  REQUESTS_HINT,
  SENDS,
} from "./strings";

const noWhiteSpace = (text: string) => text.replace(/\s+/g, "");

interface Props {
  profile: AutomationProfile;
  save: (profile: AutomationProfile) => void;
}

export function RequestsTab({ profile, save }: Props) {
  const setRequests = (requests: RequestItem[]) => save({ ...profile, requests });
  const change = (index: number, patch: Partial<RequestItem>) =>
    setRequests(profile.requests.map((r, i) => (i === index ? { ...r, ...patch } : r)));
  return (
    <div class="requests-tab">
      <Hint text={REQUESTS_HINT} />
      <ul class="item-list">
        {profile.requests.map((r, i) => (
          <li key={r.id ?? i} class="request-row" data-testid="request">
            <Field
              class="request-name"
              aria-label={REQUEST_NAME}
              placeholder={REQUEST_NAME_PLACEHOLDER}
              value={r.name}
              clean={noWhiteSpace}
              onCommit={(name) => change(i, { name })}
            />
            <span class="request-sends">{SENDS}</span>
            <Field
              class="request-command"
              aria-label={REQUEST_COMMAND}
              placeholder={REQUEST_COMMAND_PLACEHOLDER}
              value={r.command}
              onCommit={(command) => change(i, { command })}
            />
            <button
              type="button"
              class="profiles-remove"
              aria-label={DELETE_REQUEST}
              title={DELETE_REQUEST}
              onClick={() => setRequests(profile.requests.filter((_, j) => j !== i))}
            >
              ✕
            </button>
          </li>
        ))}
      </ul>
      <button type="button" onClick={() => setRequests([...profile.requests, { name: "", command: "" }])}>
        {NEW_REQUEST}
      </button>
    </div>
  );
}
