import { Component, type ComponentChildren, type TargetedMouseEvent } from "preact";
import { useCallback, useEffect, useLayoutEffect, useMemo, useReducer, useRef, useState } from "preact/hooks";
import type { LineRecord, LinesPage, Run } from "../../core/events";
import type { ShownLine } from "../session";
import { useCopyOnSelect } from "./copyOnSelect";
import {
  arrive,
  charsPerLine,
  EMPTY_WINDOW,
  follow,
  loadEarlier,
  NARROW_BELOW_CHARS,
  nearTop,
  scrollVerdict,
  unfollow,
  USER_SCROLL_MS,
  type PaneWindow,
} from "./paneWindow";
import {
  bannerKinds,
  effectFlash,
  sliceRuns,
  SPACED_GAME_NAME,
  type BannerKind,
  equipmentColumns,
  highlightCss,
  findWebLinks,
  runCss,
  shownTheme,
  themeVars,
  trimTrailingSpace,
  type ActiveEffects,
  type RunCss,
} from "./presentation";
import { DISMISS, GAME_TEXT, JUMP_TO_LATEST, LINK_FAILURE } from "./strings";
import "./output.css";

// ---------------------------------------------------------------------------------------
// One line

function webAnchor(key: number | string, text: string, url: string) {
  return (
    <a key={key} class="link web" href={url} target="_blank" rel="noopener noreferrer" data-link-kind="web" data-link-value={url}>
      {text}
    </a>
  );
}

/** The text of a run: its own link, or plain text with the web addresses found in it. */
function runContent(run: Run): ComponentChildren {
  if (run.link?.kind === "web") return webAnchor(0, run.text, run.link.value);
  if (run.link?.kind === "help") {
    return (
      <a class="link help" role="link" tabIndex={0} data-link-kind="help" data-link-value={run.link.value}>
        {run.text}
      </a>
    );
  }
  if (!run.text.includes("://")) return run.text;
  const pieces = findWebLinks(run.text);
  if (pieces.length === 1 && !pieces[0]!.url) return run.text;
  return pieces.map((p, i) => (p.url ? webAnchor(i, p.text, p.url) : p.text));
}

function effectColour(kind: string | undefined): string {
  return kind === "r" ? "var(--km-p1)" : "var(--km-p2)";
}

function renderRun(run: Run, key: number, withRef: boolean): ComponentChildren {
  const content = runContent(run);
  let node: ComponentChildren = content;
  if (run.style || run.effect) {
    const css: RunCss = runCss(run.style);
    if (run.effect) css.color = effectColour(run.effect.kind);
    node = (
      <span key={key} style={css} class={run.effect ? "effect" : undefined} data-effect={run.effect?.id}>
        {content}
      </span>
    );
  }
  if (withRef && run.ref) {
    node = (
      <a key={key} class="ref" data-ref-kind={run.ref.kind} data-ref-vnum={run.ref.vnum} data-ref-name={run.ref.name}>
        {node}
      </a>
    );
  }
  return typeof node === "string" || Array.isArray(node) ? <span key={key}>{node}</span> : node;
}

function renderRuns(runs: readonly Run[], withRef: boolean): ComponentChildren {
  if (runs.length === 1 && !runs[0]!.style && !runs[0]!.effect && !(withRef && runs[0]!.ref)) return runContent(runs[0]!);
  return runs.map((run, i) => renderRun(run, i, withRef));
}

interface LineProps {
  line: LineRecord;
  testId: string;
  banner?: BannerKind;
}

/** One line of game text; line records never change, so a line renders once. */
class LineView extends Component<LineProps> {
  shouldComponentUpdate(next: LineProps): boolean {
    return next.line !== this.props.line || next.testId !== this.props.testId || next.banner !== this.props.banner;
  }

  render({ line, testId, banner }: LineProps) {
    const runs: Run[] = Array.isArray(line.runs) ? line.runs : line.text ? [{ text: line.text }] : [];
    if (banner === "art" || banner === "art-first") {
      // Art never wraps; narrow panes hide it and show the game's name instead of its first line.
      return (
        <div class={banner === "art" ? "line banner-art" : "line banner-art banner-first"} data-testid={testId}>
          <span class="art-text">{renderRuns(runs, false)}</span>
          {banner === "art-first" && <span class="banner-name">{SPACED_GAME_NAME}</span>}
        </div>
      );
    }
    if (banner === "credit") {
      const text = line.text ?? "";
      const indent = /^\s*/.exec(text)![0];
      return (
        <div class="line banner-credit" data-testid={testId}>
          <span class="credit-indent">{indent}</span>
          <span class="credit-text">{renderRuns(sliceRuns(runs, indent.length, text.length), true)}</span>
        </div>
      );
    }
    const highlight = highlightCss(line.highlight);
    const style = highlight ? { backgroundColor: highlight } : undefined;
    const classes = ["line"];
    if (line.typed) classes.push("typed");
    if (highlight) classes.push("highlight");

    const equipment = equipmentColumns(line);
    if (equipment) {
      classes.push("equipment");
      return (
        <div class={classes.join(" ")} style={style} data-testid={testId} data-tag={line.tag}>
          <span class="eq-slot">{equipment.slot}</span>
          <span class="eq-name">{renderRuns(equipment.name, true)}</span>
          <span class="eq-stats">{renderRuns(equipment.stats, true)}</span>
        </div>
      );
    }

    let body: ComponentChildren;
    if (line.ref || line.inspectionRef) {
      const ref = line.ref;
      body = (
        <a
          class={line.inspectionRef ? "ref line-ref inspect" : "ref line-ref"}
          data-ref-kind={ref?.kind}
          data-ref-vnum={ref?.vnum}
          data-ref-name={ref?.name}
        >
          {renderRuns(trimTrailingSpace(runs), false)}
        </a>
      );
    } else {
      body = renderRuns(runs, true);
    }
    return (
      <div class={classes.join(" ")} style={style} data-testid={testId} data-tag={line.tag}>
        {body}
      </div>
    );
  }
}

// ---------------------------------------------------------------------------------------
// Blocks of lines

/**
 * Lines are drawn in blocks of this many consecutive line numbers. A new line re-renders
 * only its own block: the others keep their elements, and the browser lays out and paints
 * just the blocks that changed.
 */
export const BLOCK_LINES = 64;

interface BlockProps {
  lines: readonly ShownLine[];
  banners: readonly BannerKind[];
  /** Called with the block's element after it was drawn or redrawn. */
  onDrawn: (el: HTMLElement) => void;
}

function sameBanners(a: readonly BannerKind[], b: readonly BannerKind[]): boolean {
  return a.length === b.length && a.every((kind, i) => kind === b[i]);
}

/** Consecutive shown lines; shown lines never change, so a block redraws only when lines join or leave it. */
class LineBlock extends Component<BlockProps> {
  private el: HTMLDivElement | null = null;

  shouldComponentUpdate(next: BlockProps): boolean {
    const a = this.props.lines;
    const b = next.lines;
    return a.length !== b.length || a[0] !== b[0] || a[a.length - 1] !== b[b.length - 1] || !sameBanners(this.props.banners, next.banners);
  }

  componentDidMount() {
    if (this.el) this.props.onDrawn(this.el);
  }

  componentDidUpdate() {
    if (this.el) this.props.onDrawn(this.el);
  }

  render({ lines, banners }: BlockProps) {
    return (
      <div
        class="block"
        ref={(el) => {
          this.el = el;
        }}
      >
        {lines.map((s, i) => (
          <LineView key={s.n} line={s.line} testId="line" banner={banners[i]} />
        ))}
      </div>
    );
  }
}

/** Splits shown lines into blocks by line number (BLOCK_LINES numbers each), with their banner kinds. */
function blocksOf(lines: readonly ShownLine[], banners: readonly BannerKind[]) {
  const blocks: { key: number; lines: ShownLine[]; banners: BannerKind[] }[] = [];
  lines.forEach((s, i) => {
    const key = Math.floor(s.n / BLOCK_LINES);
    let block = blocks[blocks.length - 1];
    if (!block || block.key !== key) blocks.push((block = { key, lines: [], banners: [] }));
    block.lines.push(s);
    block.banners.push(banners[i] ?? null);
  });
  return blocks;
}

// ---------------------------------------------------------------------------------------
// The pane

export interface OutputPaneProps {
  /** The session's newest lines (ascending absolute numbers). */
  lines: readonly ShownLine[];
  partial: LineRecord | null;
  /** Reads lines from the core's scrollback (session.lines). */
  fetchLines?: (from: number, count: number) => LinesPage | null;
  /** Windows that are neither master nor showing everything hide room-tagged lines. */
  hideRoomLines?: boolean;
  /** Help links send "help <topic>" only while this is true (connected, not at a password prompt). */
  canSendHelp?: boolean;
  onHelp?: (topic: string) => void;
  /** Opens a web address in the default browser; rejects when that failed. */
  openWebLink?: (url: string) => Promise<unknown>;
  /** The session's active over-time effects: effect id → rounds left (the snapshot's activeEffects). */
  activeEffects?: ActiveEffects | null;
  /** Effect marks of active effects flash (the player's preference; on by default). */
  flashOverTime?: boolean;
  /** The theme setting: a theme's name, or "system" for the system's light or dark appearance. */
  theme?: string;
  /** The game text's size in CSS pixels (the player's preference); the page's default when absent. */
  fontSize?: number;
  /** The accessible name of the pane, a keyboard-reviewable log (default "Game text"). */
  label?: string;
  /** Selecting text in the pane copies it to the clipboard at once. */
  copyOnSelect?: boolean;
  /** Drawn over the text, filling the pane (the combat overlay). */
  overlay?: ComponentChildren;
}

const PREFERS_DARK = "(prefers-color-scheme: dark)";

/** Whether the system prefers a dark appearance, following its changes; dark when it cannot tell. */
function usePrefersDark(): boolean {
  const query = useMemo(
    () => (typeof window !== "undefined" && typeof window.matchMedia === "function" ? window.matchMedia(PREFERS_DARK) : null),
    [],
  );
  const [dark, setDark] = useState(() => query?.matches ?? true);
  useEffect(() => {
    if (!query) return;
    const changed = () => setDark(query.matches);
    changed();
    query.addEventListener("change", changed);
    return () => query.removeEventListener("change", changed);
  }, [query]);
  return dark;
}

/** A text size that can be used: a finite number of pixels above zero. */
const usableSize = (size: number | undefined): size is number => typeof size === "number" && Number.isFinite(size) && size > 0;

function distanceFromBottom(el: HTMLElement): number {
  return el.scrollHeight - el.scrollTop - el.clientHeight;
}

function hasSelection(): boolean {
  const selection = typeof window !== "undefined" ? window.getSelection() : null;
  return !!selection && !selection.isCollapsed && selection.toString() !== "";
}

/** The game text: finished lines, then the partial line; follows the end while the player is there. */
export function OutputPane({
  lines,
  partial,
  fetchLines,
  hideRoomLines = false,
  canSendHelp = false,
  onHelp,
  openWebLink,
  activeEffects,
  flashOverTime = true,
  theme,
  fontSize,
  label = GAME_TEXT,
  copyOnSelect = false,
  overlay,
}: OutputPaneProps) {
  const pane = useRef<HTMLDivElement>(null);
  const measure = useRef<HTMLSpanElement>(null);
  const win = useRef<PaneWindow>(EMPTY_WINDOW);
  const seenTail = useRef<readonly ShownLine[] | null>(null);
  const lastUserInput = useRef(-Infinity);
  const pointerDown = useRef(false);
  /** scrollHeight before earlier lines were inserted above, to keep the view in place. */
  const heightBeforeLoad = useRef<number | null>(null);
  const [, rerender] = useReducer((x: number) => x + 1, 0);
  const [narrow, setNarrow] = useState(false);
  const [notice, setNotice] = useState<string | null>(null);
  const prefersDark = usePrefersDark();
  useCopyOnSelect(pane, copyOnSelect);

  const fetch = useCallback(
    (from: number, count: number) => {
      try {
        return fetchLines ? fetchLines(from, count) : null;
      } catch {
        return null;
      }
    },
    [fetchLines],
  );

  // New lines from the session are taken while rendering, so they show in the same frame.
  if (seenTail.current !== lines) {
    seenTail.current = lines;
    win.current = arrive(win.current, lines, fetch);
  }

  const update = (next: PaneWindow) => {
    if (next === win.current) return;
    win.current = next;
    rerender(0);
  };

  const toEnd = () => {
    const el = pane.current;
    if (el) el.scrollTop = el.scrollHeight;
  };

  const shown = win.current;

  // Effect marks flash from the session's activeEffects: in every block drawn, and in all
  // shown lines when the effects or the setting change.
  const flashing = useRef({ activeEffects, flashOverTime });
  flashing.current = { activeEffects, flashOverTime };
  const markFlashes = useCallback((root: HTMLElement) => {
    const { activeEffects, flashOverTime } = flashing.current;
    root.querySelectorAll<HTMLElement>("[data-effect]").forEach((mark) => {
      const speed = effectFlash(Number(mark.dataset.effect), activeEffects, flashOverTime);
      if (speed) mark.dataset.flash = speed;
      else delete mark.dataset.flash;
    });
  }, []);
  useLayoutEffect(() => {
    if (pane.current) markFlashes(pane.current);
  }, [activeEffects, flashOverTime, markFlashes]);

  useLayoutEffect(() => {
    const el = pane.current;
    if (!el) return;
    if (heightBeforeLoad.current !== null) {
      el.scrollTop += el.scrollHeight - heightBeforeLoad.current;
      heightBeforeLoad.current = null;
    }
    const last = el.lastElementChild as HTMLElement | null;
    if (last?.dataset.testid === "partial-line") markFlashes(last);
    if (win.current.following) toEnd();
  });

  useLayoutEffect(() => {
    const el = pane.current;
    if (!el) return;
    const remeasure = () => {
      const charWidth = (measure.current?.getBoundingClientRect().width ?? 0) / 10;
      const style = getComputedStyle(el);
      const width = el.clientWidth - parseFloat(style.paddingLeft || "0") - parseFloat(style.paddingRight || "0");
      setNarrow(charsPerLine(width, charWidth) < NARROW_BELOW_CHARS);
      if (win.current.following) toEnd();
    };
    remeasure();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(remeasure);
    observer.observe(el);
    return () => observer.disconnect();
    // A new text size changes how many characters fit.
  }, [fontSize]);

  const userInput = () => {
    lastUserInput.current = performance.now();
  };

  const onScroll = () => {
    const el = pane.current;
    if (!el) return;
    const userScrolled = performance.now() - lastUserInput.current <= USER_SCROLL_MS;
    switch (scrollVerdict(win.current.following, distanceFromBottom(el), userScrolled)) {
      case "follow":
        update(follow(win.current));
        return;
      case "unfollow":
        update(unfollow(win.current));
        break;
      case "back-to-end":
        toEnd();
        return;
    }
    if (!win.current.following && heightBeforeLoad.current === null && nearTop(el.scrollTop, el.clientHeight)) {
      const next = loadEarlier(win.current, fetch);
      if (next.lines !== win.current.lines) heightBeforeLoad.current = el.scrollHeight;
      update(next);
    }
  };

  const jumpToLatest = () => {
    update(follow(win.current));
    toEnd();
  };

  const onClick = (e: TargetedMouseEvent<HTMLDivElement>) => {
    const anchor = (e.target as Element | null)?.closest?.("a[data-link-kind]") as HTMLElement | null;
    if (!anchor) return;
    e.preventDefault();
    if (hasSelection()) return;
    const value = anchor.dataset.linkValue ?? "";
    if (anchor.dataset.linkKind === "help") {
      if (canSendHelp && value) onHelp?.(value);
    } else if (anchor.dataset.linkKind === "web" && value) {
      const opening = openWebLink ? openWebLink(value) : Promise.resolve(window.open(value, "_blank", "noopener"));
      opening.then(
        () => setNotice(null),
        () => setNotice(`${LINK_FAILURE}\n${value}`),
      );
    }
  };

  const visible = hideRoomLines ? shown.lines.filter((s) => s.line.tag !== "room") : shown.lines;
  const blocks = useMemo(() => blocksOf(visible, bannerKinds(visible.map((s) => s.line))), [visible]);
  const themed = shownTheme(theme, prefersDark);
  const wrapStyle: Record<string, string> = themeVars(themed);
  if (usableSize(fontSize)) wrapStyle["--text-size"] = `${fontSize}px`;

  return (
    <div class={`output-wrap${narrow ? " narrow" : ""}`} data-theme={themed.name} style={wrapStyle}>
      <div
        class={`output${narrow ? " narrow" : ""}`}
        data-testid="output"
        data-following={shown.following ? "true" : "false"}
        ref={pane}
        tabIndex={0}
        role="log"
        aria-label={label}
        onScroll={onScroll}
        onWheel={userInput}
        onPointerDown={() => {
          pointerDown.current = true;
          userInput();
        }}
        onPointerMove={() => {
          if (pointerDown.current) userInput();
        }}
        onPointerUp={() => (pointerDown.current = false)}
        onPointerCancel={() => (pointerDown.current = false)}
        onTouchMove={userInput}
        onKeyDown={userInput}
        onClick={onClick}
      >
        <span class="measure" ref={measure} aria-hidden="true">
          0000000000
        </span>
        {blocks.map((block) => (
          <LineBlock key={block.key} lines={block.lines} banners={block.banners} onDrawn={markFlashes} />
        ))}
        {partial && <LineView key="partial" line={partial} testId="partial-line" />}
      </div>
      {overlay}
      {!shown.following && (
        <button type="button" class="jump-latest" data-testid="jump-latest" onClick={jumpToLatest}>
          {JUMP_TO_LATEST}
        </button>
      )}
      {notice && (
        <div class="pane-notice" role="alert" data-testid="pane-notice">
          <span class="pane-notice-text">{notice}</span>
          <button type="button" aria-label={DISMISS} title={DISMISS} onClick={() => setNotice(null)}>
            ×
          </button>
        </div>
      )}
    </div>
  );
}
