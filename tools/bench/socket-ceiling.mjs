#!/usr/bin/env node
// How fast headless Chromium alone hands a stream's WebSocket messages to a page that
// does nothing with them: the ceiling for any client in the same browser on the same
// machine. Opens a bare page (no client), asks the stream server for the corpus and
// counts messages until the marker. Prints figures only.
//
//   node tools/bench/stream-server.mjs &          # port 4401
//   node tools/bench/socket-ceiling.mjs [--mb N] [--server ws://127.0.0.1:4401/api/v1/session]

import { Cdp, launchChromium, rerunWithWebSocketClient } from "./cdp.mjs";

rerunWithWebSocketClient();

const args = process.argv.slice(2);
const option = (name, fallback) => (args.includes(name) ? args[args.indexOf(name) + 1] : fallback);
const mb = Number(option("--mb", "20"));
const server = option("--server", "ws://127.0.0.1:4401/api/v1/session");
const chromiumPath = option("--chromium", process.env.KESTREL_CHROMIUM ?? "/usr/bin/chromium");

// Runs in the page: connects, starts the stream, resolves with what arrived.
function readStream({ server, mb }) {
  return new Promise((resolve, reject) => {
    const ws = new WebSocket(server);
    const token = `ceiling${Date.now().toString(36)}`;
    let bytes = 0;
    let messages = 0;
    let started = 0;
    ws.onerror = () => reject(new Error(`no stream server at ${server}`));
    ws.onopen = () =>
      setTimeout(() => {
        started = performance.now();
        ws.send(JSON.stringify({ type: "input", line: `bench ${mb} ${token}` }));
      }, 500);
    ws.onmessage = (e) => {
      if (!started) return;
      bytes += e.data.length;
      messages++;
      if (e.data.includes(`BENCH-END-${token}`)) {
        ws.close();
        resolve({ seconds: (performance.now() - started) / 1000, bytes, messages });
      }
    };
  });
}

const chrome = await launchChromium(chromiumPath);
let code = 0;
try {
  const cdp = await Cdp.connect(chrome.browserUrl);
  const { targetInfos } = await cdp.send("Target.getTargets");
  const page = await cdp.attach(targetInfos.find((t) => t.type === "page").targetId);
  const r = await page.evaluate(readStream, { server, mb });
  const MiB = 1024 * 1024;
  console.log(
    `socket only, ${mb} MiB of game text: ${r.seconds.toFixed(2)} s, ${(mb / r.seconds).toFixed(2)} MiB/s of game text, ` +
      `${(r.bytes / MiB / r.seconds).toFixed(2)} MiB/s of JSON messages, ${Math.round(r.messages / r.seconds)} messages/s`,
  );
  cdp.close();
} catch (e) {
  console.error(`socket-ceiling: ${e.message}`);
  code = 1;
} finally {
  await chrome.close();
}
process.exit(code);
