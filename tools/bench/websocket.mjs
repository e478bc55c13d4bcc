// The server side of WebSocket (RFC 6455) over a socket that node:http hands over at
// an upgrade request: the opening handshake, unmasking and reassembly of the client's
// frames, ping, close, and unmasked frames out. No extensions, no subprotocols. Node's
// standard library only.

import { createHash } from "node:crypto";
import { once } from "node:events";

const ACCEPT_GUID = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
const MAX_MESSAGE = 16 * 1024 * 1024;

export const OP_CONTINUATION = 0x0;
export const OP_TEXT = 0x1;
export const OP_BINARY = 0x2;
export const OP_CLOSE = 0x8;
export const OP_PING = 0x9;
export const OP_PONG = 0xa;

/**
 * Answers an upgrade request with 101 when it is a valid WebSocket opening handshake
 * (and 400 otherwise). Returns true when the socket now speaks WebSocket.
 */
export function acceptUpgrade(req, socket) {
  const key = req.headers["sec-websocket-key"];
  const upgrade = String(req.headers.upgrade ?? "").toLowerCase();
  const version = req.headers["sec-websocket-version"];
  if (req.method !== "GET" || upgrade !== "websocket" || typeof key !== "string" || version !== "13") {
    socket.end("HTTP/1.1 400 Bad Request\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
    return false;
  }
  const accept = createHash("sha1").update(key + ACCEPT_GUID).digest("base64");
  socket.write(
    "HTTP/1.1 101 Switching Protocols\r\n" +
      "Upgrade: websocket\r\n" +
      "Connection: Upgrade\r\n" +
      `Sec-WebSocket-Accept: ${accept}\r\n\r\n`,
  );
  return true;
}

/** One frame from the server (never masked). */
export function encodeFrame(opcode, payload) {
  const body = typeof payload === "string" ? Buffer.from(payload, "utf8") : payload;
  const length = body.length;
  let header;
  if (length < 126) {
    header = Buffer.alloc(2);
    header[1] = length;
  } else if (length < 65536) {
    header = Buffer.alloc(4);
    header[1] = 126;
    header.writeUInt16BE(length, 2);
  } else {
    header = Buffer.alloc(10);
    header[1] = 127;
    header.writeBigUInt64BE(BigInt(length), 2);
  }
  header[0] = 0x80 | opcode;
  return Buffer.concat([header, body]);
}

/**
 * A server-side connection: `onMessage(text | Buffer, isText)` for every whole message,
 * `onClose()` once when the socket is gone. `send` and `sendFrame` return what
 * socket.write returns; `drained()` waits for the socket to take more.
 */
export class WebSocketConnection {
  constructor(socket, head, { onMessage, onClose }) {
    this.socket = socket;
    this.onMessage = onMessage;
    this.onClose = onClose;
    this.closed = false;
    this.buffer = head && head.length ? Buffer.from(head) : Buffer.alloc(0);
    this.parts = [];
    this.partsLength = 0;
    this.messageOpcode = 0;
    socket.setNoDelay(true);
    socket.on("data", (chunk) => {
      this.buffer = this.buffer.length ? Buffer.concat([this.buffer, chunk]) : chunk;
      this.parse();
    });
    socket.on("close", () => this.finish());
    socket.on("error", () => this.finish());
    if (this.buffer.length) queueMicrotask(() => this.parse());
  }

  finish() {
    if (this.closed) return;
    this.closed = true;
    this.socket.destroy();
    this.onClose?.();
  }

  send(text) {
    return this.sendFrame(encodeFrame(OP_TEXT, text));
  }

  /** Writes an already encoded frame. */
  sendFrame(frame) {
    if (this.closed) return false;
    return this.socket.write(frame);
  }

  /** Resolves when the socket's buffer has room again, or at once when it is closed. */
  async drained() {
    if (this.closed || !this.socket.writableNeedDrain) return;
    await Promise.race([once(this.socket, "drain"), once(this.socket, "close")]);
  }

  close(code = 1000, reason = "") {
    if (this.closed) return;
    const payload = Buffer.alloc(2 + Buffer.byteLength(reason));
    payload.writeUInt16BE(code, 0);
    payload.write(reason, 2);
    this.socket.end(encodeFrame(OP_CLOSE, payload));
  }

  fail(code, reason) {
    this.close(code, reason);
    setTimeout(() => this.finish(), 1000).unref();
  }

  parse() {
    while (!this.closed && this.buffer.length >= 2) {
      const b0 = this.buffer[0];
      const b1 = this.buffer[1];
      const fin = (b0 & 0x80) !== 0;
      const opcode = b0 & 0x0f;
      const masked = (b1 & 0x80) !== 0;
      let length = b1 & 0x7f;
      let offset = 2;
      if (length === 126) {
        if (this.buffer.length < 4) return;
        length = this.buffer.readUInt16BE(2);
        offset = 4;
      } else if (length === 127) {
        if (this.buffer.length < 10) return;
        const big = this.buffer.readBigUInt64BE(2);
        if (big > BigInt(MAX_MESSAGE)) return this.fail(1009, "message too big");
        length = Number(big);
        offset = 10;
      }
      if (!masked) return this.fail(1002, "client frames must be masked");
      if (this.buffer.length < offset + 4 + length) return;
      const mask = this.buffer.subarray(offset, offset + 4);
      const payload = Buffer.from(this.buffer.subarray(offset + 4, offset + 4 + length));
      for (let i = 0; i < payload.length; i++) payload[i] ^= mask[i & 3];
      this.buffer = this.buffer.subarray(offset + 4 + length);
      this.frame(fin, opcode, payload);
    }
  }

  frame(fin, opcode, payload) {
    if (opcode >= 0x8) {
      if (!fin || payload.length > 125) return this.fail(1002, "bad control frame");
      if (opcode === OP_CLOSE) {
        const code = payload.length >= 2 ? payload.readUInt16BE(0) : 1000;
        this.close(code === 1005 || code === 1006 ? 1000 : code);
        setTimeout(() => this.finish(), 1000).unref();
      } else if (opcode === OP_PING) {
        this.sendFrame(encodeFrame(OP_PONG, payload));
      }
      return;
    }
    if (opcode === OP_CONTINUATION) {
      if (!this.messageOpcode) return this.fail(1002, "continuation without a message");
    } else if (opcode === OP_TEXT || opcode === OP_BINARY) {
      if (this.messageOpcode) return this.fail(1002, "message inside a message");
      this.messageOpcode = opcode;
    } else {
      return this.fail(1002, "unknown opcode");
    }
    this.parts.push(payload);
    this.partsLength += payload.length;
    if (this.partsLength > MAX_MESSAGE) return this.fail(1009, "message too big");
    if (!fin) return;
    const whole = this.parts.length === 1 ? this.parts[0] : Buffer.concat(this.parts);
    const isText = this.messageOpcode === OP_TEXT;
    this.parts = [];
    this.partsLength = 0;
    this.messageOpcode = 0;
    this.onMessage?.(isText ? whole.toString("utf8") : whole, isText);
  }
}
