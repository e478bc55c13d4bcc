// Before the end-to-end tests: the built page must exist and the stand-in engine must
// answer on the configured game endpoint. Neither is started here.

import { existsSync, readFileSync } from "node:fs";
import { connect } from "node:net";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const ENGINE_WAIT_MS = 30_000;

function endpoint(): URL {
  const config = JSON.parse(readFileSync(join(here, "../../config/app.json"), "utf8")) as {
    endpoints: { direct: string };
  };
  return new URL(config.endpoints.direct);
}

function answers(host: string, port: number): Promise<boolean> {
  return new Promise((resolve) => {
    const socket = connect({ host, port });
    const done = (ok: boolean) => {
      socket.destroy();
      resolve(ok);
    };
    socket.setTimeout(1000, () => done(false));
    socket.once("connect", () => done(true));
    socket.once("error", () => done(false));
  });
}

export default async function globalSetup(): Promise<void> {
  if (!existsSync(join(here, "../dist/index.html"))) {
    throw new Error("web/dist/index.html is missing: run `npm run build` in web/ before `npm run e2e`.");
  }

  const url = endpoint();
  const host = url.hostname;
  const port = Number(url.port || (url.protocol === "wss:" ? 443 : 80));
  const deadline = Date.now() + ENGINE_WAIT_MS;
  while (!(await answers(host, port))) {
    if (Date.now() > deadline) {
      throw new Error(
        `No stand-in engine answers on ${host}:${port} (${url.href}). Start it first, for example:\n` +
          `  kestrel-engine --telnet-port 0 --api-port ${port} --data-dir "$(mktemp -d)" --seed 1\n` +
          `and wait for "api listening on ${host}:${port}".`,
      );
    }
    await new Promise((r) => setTimeout(r, 250));
  }
}
