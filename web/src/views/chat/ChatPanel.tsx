// The chat panel: what every character hears on the game's channels, in six tabs with
// unread counts, and (with the chatInput preference) a line to speak as one of them. The
// core keeps the log, drops repeats, files each entry under its tab and applies the chat
// verbs; this draws the entries and sends what is typed.

import type { TargetedKeyboardEvent } from "preact";
import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";
import { findWebLinks, openWebLink } from "../output";
import type { ChatEntry, ChatPort } from "./chatPort";
import {
  CHAT_LABEL,
  CHAT_MESSAGE,
  CHAT_TABS,
  EMPTY_CHAT,
  HIDE_CHAT,
  HIDE_CHAT_TIP,
  LINK_FAILURE,
  NO_SPEAKER,
  OWN_MESSAGE,
  placeholderOf,
  POP_OUT,
  POP_OUT_TIP,
  SPEAK_AS,
  unreadLabel,
} from "./strings";
import "./chat.css";

interface Props {
  port: ChatPort;
  /** Show the typing line (the chatInput preference). */
  chatInput?: boolean;
  /** Runs an action that may fail; the main window shows the failure as a banner. */
  attempt?: (action: () => void) => boolean;
  /** Opens a web address (the shell's browser in desktop mode). */
  openLink?: (url: string) => Promise<unknown>;
}

function usePort(port: ChatPort): { entries: readonly ChatEntry[]; windows: readonly { id: string; label: string }[] } {
  const read = () => ({ entries: port.entries(), windows: port.windows() });
  const [state, setState] = useState(read);
  useEffect(() => {
    setState(read());
    return port.onChange(() => setState(read()));
  }, [port]);
  return state;
}

function lineContent(text: string) {
  if (!text.includes("://")) return text;
  return findWebLinks(text).map((piece, i) =>
    piece.url ? (
      <a key={i} class="link web" href={piece.url} target="_blank" rel="noopener noreferrer" data-link-value={piece.url}>
        {piece.text}
      </a>
    ) : (
      piece.text
    ),
  );
}

export function ChatPanel({ port, chatInput = false, attempt = (action) => (action(), true), openLink = openWebLink }: Props) {
  const { entries, windows } = usePort(port);
  const [tab, setTab] = useState("all");
  const [unread, setUnread] = useState<Record<string, number>>({});
  const [chosen, setChosen] = useState<string | undefined>(undefined);
  const [text, setText] = useState("");
  const [notice, setNotice] = useState<string | null>(null);
  const seenKey = useRef(entries[entries.length - 1]?.key ?? 0);
  const list = useRef<HTMLDivElement>(null);

  // Every new entry filed under a tab other than the shown one (and other than All) counts there.
  useEffect(() => {
    const fresh = entries.filter((e) => e.key > seenKey.current);
    if (fresh.length === 0) return;
    seenKey.current = fresh[fresh.length - 1]!.key;
    const counts: Record<string, number> = {};
    for (const e of fresh) if (e.tab && e.tab !== tab) counts[e.tab] = (counts[e.tab] ?? 0) + 1;
    if (Object.keys(counts).length > 0) {
      setUnread((now) => {
        const next = { ...now };
        for (const [id, n] of Object.entries(counts)) next[id] = (next[id] ?? 0) + n;
        return next;
      });
    }
  }, [entries, tab]);

  const shown = tab === "all" ? entries : entries.filter((e) => e.tab === tab);

  useLayoutEffect(() => {
    const el = list.current;
    if (el) el.scrollTop = el.scrollHeight;
  }, [shown.length, tab]);

  const showTab = (id: string) => {
    setTab(id);
    setUnread((now) => (now[id] ? { ...now, [id]: 0 } : now));
  };

  const speaker = port.defaultSpeaker(chosen);
  const tabInfo = CHAT_TABS.find((t) => t.id === tab) ?? CHAT_TABS[0]!;

  const onKeyDown = (e: TargetedKeyboardEvent<HTMLInputElement>) => {
    if (e.key !== "Enter" || e.isComposing) return;
    e.preventDefault();
    const typed = e.currentTarget.value;
    if (typed.trim() === "" || !speaker) return;
    if (attempt(() => port.send(speaker, tab, typed))) setText("");
  };

  const onListClick = (e: MouseEvent) => {
    const anchor = (e.target as Element | null)?.closest?.("a[data-link-value]") as HTMLElement | null;
    if (!anchor) return;
    e.preventDefault();
    const url = anchor.dataset.linkValue ?? "";
    if (!url) return;
    openLink(url).then(
      () => setNotice(null),
      () => setNotice(`${LINK_FAILURE}\n${url}`),
    );
  };

  return (
    <section class="chat-panel" aria-label={CHAT_LABEL} data-testid="chat-panel">
      <div class="chat-head">
        <div class="chat-tabs" role="tablist">
          {CHAT_TABS.map((t) => {
            const count = unread[t.id] ?? 0;
            return (
              <button
                key={t.id}
                type="button"
                role="tab"
                class={`chat-tab${t.id === tab ? " active" : ""}`}
                aria-selected={t.id === tab}
                aria-label={unreadLabel(t.label, count)}
                data-testid={`chat-tab-${t.id}`}
                onClick={() => showTab(t.id)}
              >
                {t.label}
                {count > 0 && (
                  <span class="chat-unread" data-testid={`chat-unread-${t.id}`}>
                    {count}
                  </span>
                )}
              </button>
            );
          })}
        </div>
        <div class="chat-actions">
          {port.popOut && (
            <button type="button" title={POP_OUT_TIP} onClick={() => attempt(() => port.popOut?.())}>
              {POP_OUT}
            </button>
          )}
          <button type="button" title={HIDE_CHAT_TIP} data-testid="hide-chat" onClick={() => attempt(() => port.hide())}>
            {HIDE_CHAT}
          </button>
        </div>
      </div>
      <div class="chat-lines" role="log" aria-label={CHAT_LABEL} tabIndex={0} ref={list} onClick={onListClick} data-testid="chat-lines">
        {shown.length === 0 ? (
          <p class="chat-empty">{EMPTY_CHAT}</p>
        ) : (
          shown.map((e) => (
            <div
              key={e.key}
              class={`chat-line channel-${e.line.channel.replace(/[^a-z0-9-]/gi, "")}${e.line.self ? " own" : ""}`}
              data-testid="chat-line"
              data-channel={e.line.channel}
            >
              {e.line.self && (
                <span class="chat-own" role="img" aria-label={OWN_MESSAGE} title={OWN_MESSAGE}>
                  ›
                </span>
              )}
              <span class="chat-time">[{e.time}]</span> <span class="chat-channel">[{e.line.channel}] </span>
              <span class="chat-text">{lineContent(e.shown)}</span>
            </div>
          ))
        )}
      </div>
      {notice && (
        <p class="chat-notice" role="status">
          {notice}
        </p>
      )}
      {chatInput && (
        <div class="chat-input">
          <label>
            <span class="chat-input-label">{SPEAK_AS}</span>
            <select
              value={speaker ?? ""}
              disabled={windows.length === 0}
              onChange={(e) => setChosen((e.target as HTMLSelectElement).value)}
              data-testid="chat-speaker"
            >
              {windows.map((w) => (
                <option key={w.id} value={w.id}>
                  {w.label}
                </option>
              ))}
            </select>
          </label>
          <input
            type="text"
            class="chat-text-input"
            aria-label={CHAT_MESSAGE}
            data-testid="chat-input"
            placeholder={windows.length === 0 ? NO_SPEAKER : placeholderOf(tabInfo.verb)}
            disabled={windows.length === 0}
            value={text}
            onInput={(e) => setText((e.target as HTMLInputElement).value)}
            onKeyDown={onKeyDown}
          />
        </div>
      )}
    </section>
  );
}
