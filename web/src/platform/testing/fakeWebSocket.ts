// A stand-in for the browser WebSocket: records what is sent and lets a test play the
// server's side (open, frames, close).

export class FakeWebSocket {
  static instances: FakeWebSocket[] = [];
  static failNextWith: Error | undefined;

  static reset(): void {
    FakeWebSocket.instances = [];
    FakeWebSocket.failNextWith = undefined;
  }

  readonly url: string;
  binaryType: BinaryType = "blob";
  readyState = 0;
  sent: Array<string | Uint8Array> = [];
  closeCalls = 0;
  onopen: ((ev: Event) => void) | null = null;
  onmessage: ((ev: MessageEvent) => void) | null = null;
  onclose: ((ev: CloseEvent) => void) | null = null;
  onerror: ((ev: Event) => void) | null = null;

  constructor(url: string) {
    if (FakeWebSocket.failNextWith) {
      const error = FakeWebSocket.failNextWith;
      FakeWebSocket.failNextWith = undefined;
      throw error;
    }
    this.url = url;
    FakeWebSocket.instances.push(this);
  }

  send(data: string | ArrayBufferView): void {
    if (this.readyState !== 1) throw new Error("InvalidStateError");
    this.sent.push(typeof data === "string" ? data : new Uint8Array(data.buffer, data.byteOffset, data.byteLength));
  }

  close(): void {
    this.closeCalls++;
    if (this.readyState < 2) this.readyState = 2;
  }

  // Server side.
  serverOpen(): void {
    this.readyState = 1;
    this.onopen?.(new Event("open"));
  }

  serverSend(data: string | ArrayBuffer): void {
    this.onmessage?.({ data } as MessageEvent);
  }

  serverError(): void {
    this.onerror?.(new Event("error"));
  }

  serverClose(code: number, reason: string, wasClean: boolean): void {
    this.readyState = 3;
    this.onclose?.({ code, reason, wasClean } as CloseEvent);
  }
}
