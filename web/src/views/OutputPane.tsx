import { Component } from "preact";
import { useLayoutEffect, useRef } from "preact/hooks";
import type { LineRecord } from "./model";
import { runCss } from "./palette";
import type { ShownLine } from "./sessionStore";

/** The view follows the end while it is within this many pixels of the bottom. */
const FOLLOW_SLACK_PX = 24;

interface LineProps {
  line: LineRecord;
  testId: string;
}

/** One line of game text; line records never change, so a line renders once. */
class LineView extends Component<LineProps> {
  shouldComponentUpdate(next: LineProps): boolean {
    return next.line !== this.props.line || next.testId !== this.props.testId;
  }

  render({ line, testId }: LineProps) {
    const runs = Array.isArray(line.runs) && line.runs.length ? line.runs : [{ text: line.text ?? "" }];
    return (
      <div class="line" data-testid={testId} data-tag={line.tag}>
        {runs.map((run, i) =>
          run.style ? (
            <span key={i} style={runCss(run.style)}>
              {run.text}
            </span>
          ) : (
            run.text
          ),
        )}
      </div>
    );
  }
}

interface OutputPaneProps {
  lines: readonly ShownLine[];
  partial: LineRecord | null;
}

/** The game text: finished lines, then the partial line; stays at the end while the player is there. */
export function OutputPane({ lines, partial }: OutputPaneProps) {
  const pane = useRef<HTMLDivElement>(null);
  const following = useRef(true);

  const toEnd = () => {
    const el = pane.current;
    if (el) el.scrollTop = el.scrollHeight;
  };

  useLayoutEffect(() => {
    if (following.current) toEnd();
  }, [lines, partial]);

  useLayoutEffect(() => {
    const el = pane.current;
    if (!el || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => {
      if (following.current) toEnd();
    });
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  const onScroll = () => {
    const el = pane.current;
    if (el) following.current = el.scrollHeight - el.scrollTop - el.clientHeight <= FOLLOW_SLACK_PX;
  };

  return (
    <div class="output" data-testid="output" ref={pane} onScroll={onScroll}>
      {lines.map((shown) => (
        <LineView key={shown.n} line={shown.line} testId="line" />
      ))}
      {partial && <LineView key="partial" line={partial} testId="partial-line" />}
    </div>
  );
}
