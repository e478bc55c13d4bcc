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

// Ashford (zone 30): the square 3001, the lane 3002 north of it, the shrine 3003 south; the
// road (zone 31) leads north out of the lane.
export const ashfordWorld = {
  sectors: ["inside", "city", "field"],
  zones: [
    { vnum: 31, name: "Moor Road", floors: [0] },
    { vnum: 30, name: "Ashford", floors: [0] },
  ],
  rooms: [
    [3101, "Moor Road", 0, 2, 0, 0, 0, 0, [[2, 3002]], 0, false],
    [
      3001,
      "Ashford Square",
      1,
      1,
      0,
      0,
      1,
      0,
      [
        [0, 3002],
        [2, 3003],
      ],
      0,
      false,
    ],
    [
      3002,
      "Lane",
      1,
      1,
      0,
      0,
      0,
      0,
      [
        [2, 3001],
        [0, 3101],
      ],
      0,
      false,
    ],
    [3003, "Shrine", 1, 1, 0, 0, 2, 0, [[0, 3001]], 0, false],
  ],
};

/** The export of the Ashford world, with no items or creatures. */
export const ashfordFiles: Record<string, unknown> = {
  "meta.json": { built: 7 },
  "world.json": ashfordWorld,
  "items.json": [],
  "mobs.json": [],
  "zones.json": [
    { vnum: 30, name: "Ashford", low: 3000, high: 3099 },
    { vnum: 31, name: "Moor Road", low: 3100, high: 3199 },
  ],
  "shops.json": [],
  "places.json": [],
};
