// WebSockets for the core: binary frames arrive as bytes, text frames are encoded to
// their UTF-8 bytes, and open/message/close are forwarded with the core's socket number.
// Socket errors are not forwarded: a close event always follows them.

export interface SocketSink {
  opened(sock: number): void;
  message(sock: number, bytes: Uint8Array): void;
  closed(sock: number, code: number, reason: string, wasClean: boolean): void;
}

/** The part of the WebSocket constructor the adapter uses (a fake in tests). */
export type WebSocketFactory = new (url: string) => WebSocket;

const OPEN = 1;
/** Close code reported when a socket could not even be created. */
const ABNORMAL_CLOSURE = 1006;

export interface WebSocketAdapter {
  open(sock: number, url: string): void;
  send(sock: number, bytes: Uint8Array, isText: boolean): void;
  close(sock: number): void;
}

export function createWebSocketAdapter(sink: SocketSink, Factory: WebSocketFactory = WebSocket): WebSocketAdapter {
  const sockets = new Map<number, WebSocket>();
  const encoder = new TextEncoder();
  const decoder = new TextDecoder();

  return {
    open(sock, url) {
      let ws: WebSocket;
      try {
        ws = new Factory(url);
      } catch {
        // An unusable address: report the closure later, as a failed connection would.
        setTimeout(() => sink.closed(sock, ABNORMAL_CLOSURE, "", false), 0);
        return;
      }
      ws.binaryType = "arraybuffer";
      sockets.set(sock, ws);
      const current = () => sockets.get(sock) === ws;
      ws.onopen = () => {
        if (current()) sink.opened(sock);
      };
      ws.onmessage = (ev: MessageEvent) => {
        if (!current()) return;
        const data: unknown = ev.data;
        if (typeof data === "string") sink.message(sock, encoder.encode(data));
        else if (data instanceof ArrayBuffer) sink.message(sock, new Uint8Array(data));
        else if (ArrayBuffer.isView(data)) sink.message(sock, new Uint8Array(data.buffer, data.byteOffset, data.byteLength));
      };
      ws.onclose = (ev: CloseEvent) => {
        if (!current()) return;
        sockets.delete(sock);
        sink.closed(sock, ev.code, ev.reason, ev.wasClean);
      };
    },
    send(sock, bytes, isText) {
      const ws = sockets.get(sock);
      if (!ws || ws.readyState !== OPEN) return;
      // Copy: the bytes may be a view into memory the caller reuses.
      if (isText) ws.send(decoder.decode(bytes));
      else ws.send(bytes.slice());
    },
    close(sock) {
      sockets.get(sock)?.close();
    },
  };
}
