import { spawn, spawnSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";

// The least a benchmark needs of the Chrome DevTools Protocol: one WebSocket to the
// browser, commands to the browser and to attached pages (flat sessions), nothing
// enabled that the caller did not ask for. Playwright enables network tracking on every
// page it drives, and the browser then reports every WebSocket frame to it: that halves
// how fast a page can read a socket, so the measured part of a run uses this instead.
// Uses Node's WebSocket client (Node 22, or Node 20 with --experimental-websocket).

export class Cdp {
  #ws;
  #next = 1;
  #pending = new Map();
  #listeners = new Map();

  static async connect(url) {
    if (typeof WebSocket !== "function")
      throw new Error("this Node has no WebSocket client (use Node 22, or node --experimental-websocket)");
    const ws = new WebSocket(url);
    await new Promise((resolve, reject) => {
      ws.addEventListener("open", resolve, { once: true });
      ws.addEventListener("error", () => reject(new Error(`cannot reach the browser at ${url}`)), { once: true });
    });
    return new Cdp(ws);
  }

  constructor(ws) {
    this.#ws = ws;
    ws.addEventListener("message", (e) => {
      const message = JSON.parse(typeof e.data === "string" ? e.data : Buffer.from(e.data).toString("utf8"));
      if (message.method) for (const listener of this.#listeners.get(message.method) ?? []) listener(message.params, message.sessionId);
      const waiting = message.id !== undefined && this.#pending.get(message.id);
      if (!waiting) return;
      this.#pending.delete(message.id);
      if (message.error) waiting.reject(new Error(`${waiting.method}: ${message.error.message}`));
      else waiting.resolve(message.result);
    });
    ws.addEventListener("close", () => {
      for (const w of this.#pending.values()) w.reject(new Error(`${w.method}: the browser closed the connection`));
      this.#pending.clear();
    });
  }

  /** Calls `listener(params, sessionId)` for every event of that name. */
  on(method, listener) {
    if (!this.#listeners.has(method)) this.#listeners.set(method, []);
    this.#listeners.get(method).push(listener);
  }

  /** Sends a command to the browser, or to the page attached as `sessionId`. */
  send(method, params = {}, sessionId = undefined) {
    const id = this.#next++;
    return new Promise((resolve, reject) => {
      this.#pending.set(id, { resolve, reject, method });
      this.#ws.send(
        JSON.stringify({
          id,
          method,
          params,
          ...(sessionId ? { sessionId } : {}),
        }),
      );
    });
  }

  /** A page's session: `send(method, params)` and `evaluate(fn, arg)` like Playwright's. */
  async attach(targetId) {
    const { sessionId } = await this.send("Target.attachToTarget", {
      targetId,
      flatten: true,
    });
    const send = (method, params) => this.send(method, params, sessionId);
    return {
      send,
      async evaluate(fn, arg) {
        const expression = `(${fn})(${arg === undefined ? "" : JSON.stringify(arg)})`;
        const { result, exceptionDetails } = await send("Runtime.evaluate", {
          expression,
          awaitPromise: true,
          returnByValue: true,
        });
        if (exceptionDetails) throw new Error(`in the page: ${exceptionDetails.exception?.description ?? exceptionDetails.text}`);
        return result.value;
      },
      /** A key press as the keyboard gives it, to the focused element. */
      async press(key, code, keyCode, text) {
        await send("Input.dispatchKeyEvent", {
          type: "keyDown",
          key,
          code,
          windowsVirtualKeyCode: keyCode,
          text,
        });
        await send("Input.dispatchKeyEvent", {
          type: "keyUp",
          key,
          code,
          windowsVirtualKeyCode: keyCode,
        });
      },
    };
  }

  close() {
    this.#ws.close();
  }
}

/**
 * Starts headless Chromium with a DevTools port and a throw-away profile; resolves to
 * `{ browserUrl, close() }` once it listens.
 */
export async function launchChromium(executable, { width = 1440, height = 880 } = {}) {
  const userDataDir = mkdtempSync(path.join(os.tmpdir(), "km-bench-"));
  const chrome = spawn(
    executable,
    [
      "--headless",
      "--remote-debugging-port=0",
      `--user-data-dir=${userDataDir}`,
      `--window-size=${width},${height}`,
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--no-default-browser-check",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--disable-background-timer-throttling",
      "--disable-renderer-backgrounding",
      "--disable-backgrounding-occluded-windows",
      "about:blank",
    ],
    { stdio: ["ignore", "ignore", "pipe"] },
  );
  const browserUrl = await new Promise((resolve, reject) => {
    let text = "";
    chrome.stderr.setEncoding("utf8");
    chrome.stderr.on("data", (chunk) => {
      text += chunk;
      const found = /DevTools listening on (ws:\/\/\S+)/.exec(text);
      if (found) resolve(found[1]);
    });
    chrome.once("exit", (code) => reject(new Error(`the browser exited (${code}) before it listened:\n${text.slice(-2000)}`)));
    setTimeout(() => reject(new Error("the browser did not start within 30 s")), 30_000);
  });
  return {
    browserUrl,
    async close() {
      chrome.kill();
      await new Promise((resolve) => (chrome.exitCode !== null ? resolve() : chrome.once("exit", resolve)));
      try {
        rmSync(userDataDir, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
      } catch {
        // a helper process may still be writing its profile; the folder is temporary
      }
    },
  };
}

/**
 * Node 20 has its WebSocket client behind a flag: without one, runs this script again with
 * the flag and exits with its status. Call first thing in a driver.
 */
export function rerunWithWebSocketClient() {
  if (typeof WebSocket === "function" || process.execArgv.includes("--experimental-websocket")) return;
  const again = spawnSync(process.execPath, ["--experimental-websocket", ...process.execArgv, ...process.argv.slice(1)], { stdio: "inherit" });
  process.exit(again.status ?? 1);
}
