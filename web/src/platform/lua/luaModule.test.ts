// The Lua worker's WebAssembly module itself, run in Node without a worker.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { runLua } from "./luaModule";
import type { LuaRunRequest, LuaWorkerReply } from "./protocol";

const wasmBinary = readFileSync(join(import.meta.dirname, "generated/lua-worker.wasm"));

async function run(code: string, request: Partial<LuaRunRequest> = {}): Promise<LuaWorkerReply[]> {
  const replies: LuaWorkerReply[] = [];
  await runLua({ code, matches: [], name: "Vex", values: {}, ...request }, (r) => replies.push(r), { wasmBinary });
  return replies;
}

describe("the Lua worker module", () => {
  it("gives the script its globals and passes its output on", async () => {
    const replies = await run(
      "echo(line, matches[1], name, values.hp, values.ratio, values.name, arguments, #args, args[2]) send('kill ' .. args[1])",
      {
        matches: ["a goblin arrives", "goblin"],
        values: { name: "Vex", hp: 45, ratio: 0.1 },
        args: " orc  north",
      },
    );
    expect(replies).toEqual([
      { type: "echo", text: "a goblin arrives\tgoblin\tVex\t45\t0.1\tVex\t orc  north\t2\tnorth" },
      { type: "send", text: "kill orc" },
      { type: "done" },
    ]);
    expect(await run("echo(nil, 1.0, 'é')")).toEqual([{ type: "echo", text: "null\t1\té" }, { type: "done" }]);
  });

  it("keeps the limits and the reduced libraries", async () => {
    expect((await run("for i = 1, 41 do send('c') end")).at(-1)).toEqual({
      type: "error",
      text: "Script produced too much output.",
    });
    expect(await run("local s = string.rep('x', 13 * 1024 * 1024)")).toEqual([{ type: "error", text: "not enough memory" }]);
    const os = await run("os.exit()");
    expect(os).toHaveLength(1);
    expect(os[0]).toMatchObject({ type: "error", text: expect.stringContaining("nil value (global 'os')") });
  });
});
