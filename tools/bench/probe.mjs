// What the throughput drivers run in the client's page: long tasks, long animation
// frames and gaps between frames while a stream runs, and a watcher that notes when each
// character window's output pane shows the stream's marker line. The function is
// serialised into the page (as an init script, or through WebDriver), so it must not
// use anything from its module.

export function pageProbe() {
  const st = {
    t0: 0,
    running: false,
    marker: "",
    seen: [],
    longtasks: [],
    loafs: [],
    frames: 0,
    maxFrameGap: 0,
    lastFrame: 0,
    errors: [],
  };
  window.__kmBench = st;
  // Errors are kept here too: the drivers measure with nothing else attached to the page.
  window.addEventListener("error", (e) => st.errors.push(`page error: ${e.message}`));
  window.addEventListener("unhandledrejection", (e) => st.errors.push(`page error: ${e.reason?.message ?? e.reason}`));
  const observe = (type, into) => {
    try {
      new PerformanceObserver((list) => {
        for (const e of list.getEntries()) {
          if (st.running) into.push([e.startTime, e.duration, e.blockingDuration ?? 0]);
        }
      }).observe({ type, buffered: false });
      return true;
    } catch {
      return false;
    }
  };
  // The core's WebAssembly memory, caught as the module is instantiated (only when this
  // runs before the page's scripts).
  const memories = new Set();
  const keep = (result, imports) => {
    try {
      const instance = result.instance ?? result;
      for (const v of Object.values(instance.exports ?? {})) if (v instanceof WebAssembly.Memory) memories.add(v);
      for (const module of Object.values(imports ?? {})) {
        for (const v of Object.values(module ?? {})) if (v instanceof WebAssembly.Memory) memories.add(v);
      }
    } catch {
      // not a module instance
    }
    return result;
  };
  for (const name of ["instantiate", "instantiateStreaming"]) {
    const original = WebAssembly[name];
    if (typeof original !== "function") continue;
    WebAssembly[name] = function (source, imports, ...rest) {
      return original.call(this, source, imports, ...rest).then((r) => keep(r, imports));
    };
  }
  st.wasmBytes = () => (memories.size ? [...memories].reduce((n, m) => n + m.buffer.byteLength, 0) : null);
  // The page's own frame callbacks, timed: WebKit reports no long tasks, so this shows
  // how long the views take per frame there.
  st.callbacks = { count: 0, total: 0, max: 0 };
  const originalRaf = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) =>
    originalRaf((t) => {
      const start = performance.now();
      try {
        callback(t);
      } finally {
        const took = performance.now() - start;
        if (st.running && callback !== frame) {
          st.callbacks.count++;
          st.callbacks.total += took;
          st.callbacks.max = Math.max(st.callbacks.max, took);
        }
      }
    });
  st.longtaskSupported = observe("longtask", st.longtasks);
  st.loafSupported = observe("long-animation-frame", st.loafs);
  const frame = (t) => {
    if (st.running && st.lastFrame) st.maxFrameGap = Math.max(st.maxFrameGap, t - st.lastFrame);
    if (st.running) st.frames++;
    st.allFrames = (st.allFrames ?? 0) + 1;
    st.lastFrame = t;
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);

  const panes = () =>
    Array.from(document.querySelectorAll('[data-testid="char-window"]'), (w) => w.querySelector('[data-testid="output"]'));
  // The pane's last lines: its own children, or the lines of its last blocks.
  const lastLines = (pane, count) => {
    const out = [];
    const walk = (parent) => {
      for (let el = parent?.lastElementChild; el && out.length < count; el = el.previousElementSibling) {
        if (el.dataset?.testid === "line") out.push(el.textContent ?? "");
        else if (el.classList?.contains("block")) walk(el);
      }
    };
    walk(pane);
    return out;
  };
  const check = () => {
    if (!st.running) return;
    const now = performance.now();
    panes().forEach((pane, i) => {
      if (st.seen[i] == null && lastLines(pane, 4).some((t) => t.startsWith(st.marker))) st.seen[i] = now - st.t0;
    });
    if (st.seen.length >= st.windows && st.seen.every((s) => s != null)) st.running = false;
  };
  st.begin = (marker, windows) => {
    st.marker = marker;
    st.windows = windows;
    st.seen = new Array(windows).fill(null);
    st.longtasks.length = 0;
    st.loafs.length = 0;
    st.frames = 0;
    st.maxFrameGap = 0;
    st.callbacks = { count: 0, total: 0, max: 0 };
    st.running = true;
    st.t0 = performance.now();
    st.lastFrame = st.t0; // the wait for the first frame counts as a gap too
    clearInterval(st.timer);
    st.timer = setInterval(check, 100);
  };
  const summary = (entries) => {
    const d = entries.map((e) => e[1]).sort((a, b) => a - b);
    const total = d.reduce((s, x) => s + x, 0);
    return {
      count: d.length,
      max: d.length ? d[d.length - 1] : 0,
      p95: d.length ? d[Math.min(d.length - 1, Math.floor(d.length * 0.95))] : 0,
      total,
      blocking: entries.reduce((s, e) => s + e[2], 0),
    };
  };
  st.report = () => {
    check();
    const ps = panes();
    return {
      elapsed: performance.now() - st.t0,
      running: st.running,
      seen: st.seen,
      last: ps.map((p) => (lastLines(p, 1)[0] ?? "").slice(0, 120)),
      shownLines: ps.map((p) => p?.querySelectorAll('[data-testid="line"]').length ?? 0),
      following: ps.map((p) => p?.dataset.following ?? "?"),
      longtask: st.longtaskSupported ? summary(st.longtasks) : null,
      loaf: st.loafSupported ? summary(st.loafs) : null,
      frames: st.frames,
      maxFrameGap: st.maxFrameGap,
      wasmBytes: st.wasmBytes(),
      errors: st.errors.slice(0, 10),
      callbacks: st.callbacks,
    };
  };
}
