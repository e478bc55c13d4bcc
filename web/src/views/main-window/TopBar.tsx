// The main window's top bar: title, connecting characters, the game for new connections,
// the window count, the tool buttons and the Tools menu.

import type { TargetedEvent, TargetedKeyboardEvent } from "preact";
import { useEffect, useId, useLayoutEffect, useRef, useState } from "preact/hooks";
import type { Target } from "../../core/events";
import {
  ACCOUNT,
  COMFORTABLE_LIMIT,
  CONNECT_CHARACTER,
  GUIDE,
  LIBRARY,
  MAP,
  PROFILES,
  SETTINGS,
  STOP_AUTOPILOT,
  STOP_AUTOPILOT_TITLE,
  STOP_SCRIPTS,
  TARGET_LABELS,
  TARGET_SELECT_LABEL,
  TARGET_TITLE,
  type ToolName,
  TOOLS,
  versionText,
  windowCountText,
} from "./strings";
import { MAX_WINDOWS, shortTitle } from "./windows";

export interface TopBarProps {
  /** The game's name, shown as the title. */
  gameName: string;
  /** The client's full name, for the title's tooltip. */
  productName: string;
  version: string;
  desktop: boolean;
  /** Number of character windows. */
  windowCount: number;
  /** Whether another window may be added; below the limit unless told otherwise. */
  canAdd?: boolean;
  /** The game for new connections. */
  target: Target;
  onTarget: (target: Target) => void;
  /** Opens the character chooser. */
  onConnect: () => void;
  /** Openers of the tools that exist. */
  tools?: Partial<Record<ToolName, () => void>>;
  /** A tool without an opener was asked for. */
  onUnavailable: (name: ToolName) => void;
  /** The number of Lua runs going; "Stop scripts" shows while there are any. */
  scriptCount?: number;
  onStopScripts?: () => void;
  /** Whether some Auto switch is on; "Stop autopilot" shows only then. */
  autopilotOn?: boolean;
  onStopAutopilot?: () => void;
  /** The views open in pop-out windows: one Tools menu entry each brings its window to the front. */
  popouts?: readonly { key: string; label: string }[];
  onPopout?: (key: string) => void;
  /** Panels that are hidden, each with its "Show …" item in the Tools menu. */
  hidden?: readonly { label: string; show: () => void }[];
  /** Tools that are offered only now and then (e.g. for a character with the rights), each a Tools menu item. */
  menuTools?: readonly { label: string; open: () => void }[];
}

export function TopBar({
  gameName,
  productName,
  version,
  desktop,
  windowCount,
  canAdd = windowCount < MAX_WINDOWS,
  target,
  onTarget,
  onConnect,
  tools = {},
  onUnavailable,
  scriptCount = 0,
  onStopScripts,
  autopilotOn = false,
  onStopAutopilot,
  popouts = [],
  onPopout,
  hidden = [],
  menuTools = [],
}: TopBarProps) {
  const targets: Target[] = desktop ? ["direct", "development", "telnet"] : ["direct", "development"];
  const open = (name: ToolName) => () => (tools[name] ?? (() => onUnavailable(name)))();
  const countText = windowCountText(windowCount);

  const onTargetChange = (e: TargetedEvent<HTMLSelectElement>) => {
    const next = e.currentTarget.value as Target;
    // The shown choice follows the target prop, which changes once the choice is stored.
    e.currentTarget.value = target;
    onTarget(next);
  };

  return (
    <header class="top-bar main-top-bar" data-testid="top-bar">
      <div class="bar-group">
        <h1 class="title" title={`${productName} ${version}`} data-testid="title">
          <span class="title-full">
            {gameName} <span class="version">{versionText(version)}</span>
          </span>
          <span class="title-short" aria-hidden="true">
            {shortTitle(gameName)}
          </span>
        </h1>
        <button type="button" data-testid="connect-character" disabled={!canAdd} onClick={onConnect}>
          {CONNECT_CHARACTER}
        </button>
        <select
          class="game-select"
          data-testid="game-select"
          aria-label={TARGET_SELECT_LABEL}
          title={TARGET_TITLE}
          value={targets.includes(target) ? target : "direct"}
          onChange={onTargetChange}
        >
          {targets.map((t) => (
            <option key={t} value={t}>
              {TARGET_LABELS[t]}
            </option>
          ))}
        </select>
        <span class="window-count" data-testid="window-count" title={countText} aria-label={countText}>
          {windowCount}/{MAX_WINDOWS}
        </span>
      </div>
      <div class="bar-group bar-tools">
        {autopilotOn && onStopAutopilot && (
          <button type="button" data-testid="stop-autopilot" title={STOP_AUTOPILOT_TITLE} onClick={onStopAutopilot}>
            {STOP_AUTOPILOT}
          </button>
        )}
        {scriptCount > 0 && onStopScripts && (
          <button type="button" data-testid="stop-scripts" onClick={onStopScripts}>
            {STOP_SCRIPTS}
          </button>
        )}
        <button type="button" onClick={open(MAP)}>
          {MAP}
        </button>
        <button type="button" onClick={open(LIBRARY)}>
          {LIBRARY}
        </button>
        <button type="button" disabled={windowCount === 0} onClick={open(ACCOUNT)}>
          {ACCOUNT}
        </button>
        <button type="button" onClick={open(PROFILES)}>
          {PROFILES}
        </button>
        <button type="button" onClick={open(SETTINGS)}>
          {SETTINGS}
        </button>
        <ToolsMenu
          windowCount={windowCount}
          onGuide={open(GUIDE)}
          popouts={onPopout ? popouts : []}
          onPopout={onPopout}
          hidden={hidden}
          menuTools={menuTools}
        />
      </div>
    </header>
  );
}

interface ToolsMenuProps {
  windowCount: number;
  onGuide: () => void;
  popouts: readonly { key: string; label: string }[];
  onPopout?: (key: string) => void;
  hidden: readonly { label: string; show: () => void }[];
  menuTools: readonly { label: string; open: () => void }[];
}

/** The "Tools" menu button and its menu, which opens below it. */
function ToolsMenu({ windowCount, onGuide, popouts, onPopout, hidden, menuTools }: ToolsMenuProps) {
  const [open, setOpen] = useState(false);
  const [active, setActive] = useState(0);
  const wrap = useRef<HTMLDivElement>(null);
  const button = useRef<HTMLButtonElement>(null);
  const menu = useRef<HTMLDivElement>(null);
  const id = useId();

  const items = () => [...(menu.current?.querySelectorAll<HTMLElement>("[role^=menuitem]") ?? [])];

  const show = (at: number) => {
    setActive(at);
    setOpen(true);
  };

  const close = (returnFocus: boolean) => {
    setOpen(false);
    if (returnFocus) button.current?.focus();
  };

  useLayoutEffect(() => {
    if (open) items()[active]?.focus();
  }, [open, active]);

  // The menu closes on a press outside it and when the window is resized.
  useEffect(() => {
    if (!open) return;
    const onPointerDown = (e: PointerEvent) => {
      if (!wrap.current?.contains(e.target as Node)) setOpen(false);
    };
    const onResize = () => setOpen(false);
    document.addEventListener("pointerdown", onPointerDown, true);
    window.addEventListener("resize", onResize);
    return () => {
      document.removeEventListener("pointerdown", onPointerDown, true);
      window.removeEventListener("resize", onResize);
    };
  }, [open]);

  const choose = (action: () => void) => {
    close(true);
    action();
  };

  const onButtonKeyDown = (e: TargetedKeyboardEvent<HTMLButtonElement>) => {
    if (e.key !== "ArrowDown") return;
    e.preventDefault();
    show(0);
  };

  const onMenuKeyDown = (e: TargetedKeyboardEvent<HTMLDivElement>) => {
    const count = items().length;
    const moves: Record<string, number> = {
      ArrowDown: (active + 1) % count,
      ArrowUp: (active - 1 + count) % count,
      Home: 0,
      End: count - 1,
    };
    if (e.key in moves && count > 0) {
      e.preventDefault();
      setActive(moves[e.key]!);
    } else if (e.key === "Escape") {
      e.preventDefault();
      e.stopPropagation();
      close(true);
    } else if (e.key === "Tab") {
      setOpen(false);
    }
  };

  const countNote = windowCountText(windowCount) + (windowCount >= MAX_WINDOWS ? COMFORTABLE_LIMIT : "");

  return (
    <div class="tools-menu" ref={wrap}>
      <button
        ref={button}
        type="button"
        id={`${id}-button`}
        data-testid="tools-button"
        aria-haspopup="menu"
        aria-expanded={open}
        aria-controls={open ? `${id}-menu` : undefined}
        onClick={() => (open ? close(false) : show(0))}
        onKeyDown={onButtonKeyDown}
      >
        {TOOLS}
      </button>
      {open && (
        <div class="tools-popup" onKeyDown={onMenuKeyDown}>
          <div
            ref={menu}
            id={`${id}-menu`}
            class="tools-list"
            role="menu"
            aria-labelledby={`${id}-button`}
            aria-describedby={`${id}-note`}
            data-testid="tools-menu"
          >
            <button type="button" role="menuitem" tabIndex={-1} onClick={() => choose(onGuide)}>
              {GUIDE}
            </button>
            {popouts.map((p) => (
              <button
                key={p.key}
                type="button"
                role="menuitem"
                tabIndex={-1}
                data-testid="popout-front"
                onClick={() => choose(() => onPopout?.(p.key))}
              >
                {p.label}
              </button>
            ))}
            {menuTools.map((t) => (
              <button key={t.label} type="button" role="menuitem" tabIndex={-1} onClick={() => choose(t.open)}>
                {t.label}
              </button>
            ))}
            {hidden.map((h) => (
              <button key={h.label} type="button" role="menuitem" tabIndex={-1} onClick={() => choose(h.show)}>
                {h.label}
              </button>
            ))}
          </div>
          <div class="tools-note" id={`${id}-note`} data-testid="tools-note">
            {countNote}
          </div>
        </div>
      )}
    </div>
  );
}
