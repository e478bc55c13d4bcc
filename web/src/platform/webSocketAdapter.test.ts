import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeWebSocket } from "./testing/fakeWebSocket";
import { createWebSocketAdapter, type WebSocketFactory } from "./webSocketAdapter";

function setup() {
  const calls: unknown[][] = [];
  const adapter = createWebSocketAdapter(
    {
      opened: (sock) => calls.push(["opened", sock]),
      message: (sock, bytes) => calls.push(["message", sock, Array.from(bytes)]),
      closed: (sock, code, reason, wasClean) => calls.push(["closed", sock, code, reason, wasClean]),
    },
    FakeWebSocket as unknown as WebSocketFactory,
  );
  return { adapter, calls };
}

describe("WebSocket adapter", () => {
  beforeEach(() => FakeWebSocket.reset());
  afterEach(() => vi.useRealTimers());

  it("opens binary sockets and forwards open, frames and close with the socket number", () => {
    const { adapter, calls } = setup();
    adapter.open(7, "ws://127.0.0.1:4401/api/v1/session");
    const ws = FakeWebSocket.instances[0]!;
    expect(ws.url).toBe("ws://127.0.0.1:4401/api/v1/session");
    expect(ws.binaryType).toBe("arraybuffer");
    expect(calls).toEqual([]);

    ws.serverOpen();
    ws.serverSend("hé\n");
    ws.serverSend(new Uint8Array([0, 255, 10]).buffer);
    ws.serverError();
    ws.serverClose(1000, "bye", true);

    expect(calls).toEqual([
      ["opened", 7],
      ["message", 7, [0x68, 0xc3, 0xa9, 0x0a]],
      ["message", 7, [0, 255, 10]],
      ["closed", 7, 1000, "bye", true],
    ]);
  });

  it.each([
    ["text", true, "look\n"],
    ["binary", false, [108, 111, 111, 107, 10]],
  ])("sends %s frames only while the socket is open", (_kind, isText, expected) => {
    const { adapter } = setup();
    const bytes = new TextEncoder().encode("look\n");
    adapter.open(1, "ws://x/");
    const ws = FakeWebSocket.instances[0]!;

    adapter.send(1, bytes, isText); // still connecting: dropped
    ws.serverOpen();
    adapter.send(1, bytes, isText);
    bytes.fill(0); // the caller reuses its buffer
    ws.serverClose(1000, "", true);
    adapter.send(1, bytes, isText); // closed: dropped

    expect(ws.sent.map((d) => (typeof d === "string" ? d : Array.from(d)))).toEqual([expected]);
  });

  it("closes on request and still reports the closure the socket gives", () => {
    const { adapter, calls } = setup();
    adapter.open(2, "ws://x/");
    const ws = FakeWebSocket.instances[0]!;
    ws.serverOpen();
    adapter.close(2);
    expect(ws.closeCalls).toBe(1);
    ws.serverClose(1005, "", true);
    expect(calls.at(-1)).toEqual(["closed", 2, 1005, "", true]);
    adapter.close(2); // already gone: nothing happens
    expect(ws.closeCalls).toBe(1);
  });

  it("reports a socket that cannot be created as a failed closure, later", () => {
    vi.useFakeTimers();
    const { adapter, calls } = setup();
    FakeWebSocket.failNextWith = new SyntaxError("bad url");
    adapter.open(3, "nonsense");
    expect(calls).toEqual([]);
    vi.runAllTimers();
    expect(calls).toEqual([["closed", 3, 1006, "", false]]);
  });

  it("keeps sockets apart", () => {
    const { adapter, calls } = setup();
    adapter.open(1, "ws://a/");
    adapter.open(2, "ws://b/");
    const [a, b] = FakeWebSocket.instances;
    b!.serverOpen();
    a!.serverClose(1006, "", false);
    b!.serverSend("x");
    expect(calls).toEqual([
      ["opened", 2],
      ["closed", 1, 1006, "", false],
      ["message", 2, [0x78]],
    ]);
  });
});
