// For the map's tests on the real core: answers the core's one-shot export requests
// ("Library.Get" for a file) on every WebSocket it opens that is not a game session's.

import type { FakeWebSocket } from "../../platform/testing/fakeWebSocket";
import type { RealCore } from "../testing/realCore";

export interface ExportServer {
  /** Game sockets the server leaves alone. */
  ignore(socket: FakeWebSocket): void;
  /** Opens and answers every request waiting; call after anything that may start a load. */
  pump(): Promise<void>;
  /** Files asked for so far, in order. */
  asked: string[];
  files: Record<string, unknown>;
  /** A file name whose requests fail with this text. */
  failing: Record<string, string>;
}

export function exportServer(rc: RealCore, files: Record<string, unknown>): ExportServer {
  const ignored = new Set<FakeWebSocket>();
  const answered = new Map<FakeWebSocket, number>();
  const server: ExportServer = {
    asked: [],
    files,
    failing: {},
    ignore: (socket) => void ignored.add(socket),
    async pump() {
      for (let round = 0; round < 40; round++) {
        // A socket the core just asked for gets its handlers once the host's turn is over.
        await rc.settle();
        let busy = false;
        for (const socket of rc.sockets()) {
          if (ignored.has(socket) || socket.readyState >= 2) continue;
          if (socket.readyState === 0) {
            const engine = rc.sockets().indexOf(socket);
            rc.engine(engine).open();
            busy = true;
          }
          const sent = rc
            .engine(rc.sockets().indexOf(socket))
            .received()
            .filter((m) => m.type === "request" && m.method === "Library.Get");
          const done = answered.get(socket) ?? 0;
          for (const request of sent.slice(done)) {
            const file = String((request.params as { file?: unknown })?.file ?? "");
            server.asked.push(file);
            const failure = server.failing[file];
            const content = server.files[file];
            const reply =
              failure !== undefined
                ? { type: "response", id: request.id, ok: false, error: failure }
                : content === undefined
                  ? { type: "response", id: request.id, ok: false, error: `No file ${file}.` }
                  : {
                      type: "response",
                      id: request.id,
                      ok: true,
                      data: { content: typeof content === "string" ? content : JSON.stringify(content) },
                    };
            rc.engine(rc.sockets().indexOf(socket)).send(reply);
            busy = true;
          }
          answered.set(socket, sent.length);
        }
        if (!busy) return;
      }
    },
  };
  return server;
}
