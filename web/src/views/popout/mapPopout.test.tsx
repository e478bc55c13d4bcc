// The map in a pop-out window, on the real core of the main window: it reads the main
// window's map over the channel, shows the route from the mirrored character's room, and a
// walk started there is carried out by the main window while the pop-out stays open.

import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, expect, it } from "vitest";
import { MainWindowStore } from "../main-window/mainWindowStore";
import { ashfordFiles as files, exportServer } from "../map/mapTesting";
import { SessionStore } from "../session";
import { SettingsStore } from "../settings";
import { createRealCore } from "../testing/realCore";
import { MapRelay } from "./mapPopout";
import { MirrorSessions } from "./mirrorSessions";
import { PopoutApp } from "./PopoutApp";
import { type MessagePort, popoutView } from "./protocol";
import { WindowHub } from "./windowHub";

type Listener = (event: { data: unknown }) => void;

/** Two ends of a channel; messages are cloned and delivered at once. */
function channelPair(): [MessagePort, MessagePort] {
  const sides = [new Set<Listener>(), new Set<Listener>()];
  const port = (self: Set<Listener>, other: Set<Listener>): MessagePort => ({
    postMessage: (m) => {
      const data = structuredClone(m);
      for (const l of [...other]) l({ data });
    },
    addEventListener: (_, l) => void self.add(l),
    removeEventListener: (_, l) => void self.delete(l),
    close: () => self.clear(),
  });
  return [port(sides[0], sides[1]), port(sides[1], sides[0])];
}

let root: HTMLElement | null = null;
afterEach(() => {
  if (root) act(() => render(null, root!));
  root?.remove();
  root = null;
});

it("pops out the map, shows the route from the character's room and walks it from the pop-out", async () => {
  const rc = await createRealCore();
  const server = exportServer(rc, { ...files });
  const store = new SessionStore(rc.bus, rc.core, (read) => read());
  const main = new MainWindowStore(rc.bus);
  const settings = new SettingsStore(rc.core, rc.bus);
  const [mainPort, popPort] = channelPair();
  const banners: string[] = [];
  new WindowHub(
    mainPort,
    rc.core,
    store,
    main,
    { closed: () => {}, hideChat: () => {}, another: () => {}, quit: () => {}, banner: (t) => banners.push(t) },
    { bus: rc.bus, settings },
  );
  rc.intent({ op: "main.add" });
  const game = rc.latestEngine();
  server.ignore(game.socket);
  game.open().event("Char.Status", { name: "Brannoc", class: "Warrior", level: 10 }).event("Room.Info", { num: 3002, name: "Lane" });

  // The pop-out's side: mirrors of the sessions and the map relay, over the channel.
  const post = (m: unknown) => popPort.postMessage(m);
  const mirrors = new MirrorSessions(post, (read) => read());
  const relay = new MapRelay(post, mirrors, rc.core);
  popPort.addEventListener("message", (e) => {
    const m = mirrors.receive(e.data);
    if (m) relay.receive(m);
  });
  let closed = 0;
  root = document.createElement("div");
  document.body.appendChild(root);
  act(() => {
    render(
      <PopoutApp
        view={popoutView("map")}
        mirrors={mirrors}
        core={rc.core}
        settings={settings}
        productName="Kestrel Moor"
        post={post}
        setTitle={() => {}}
        close={() => closed++}
        map={relay}
      />,
      root!,
    );
  });
  post({ t: "hello", key: "map" });

  const $ = (id: string) => root!.querySelector<HTMLElement>(`[data-testid=${id}]`);
  const room = (vnum: number) => root!.querySelector<SVGGElement>(`[data-testid=map-room][data-room="${vnum}"]`);
  const click = (el: Element | null) => act(() => void el!.dispatchEvent(new MouseEvent("click", { bubbles: true })));
  const until = async (check: () => boolean) => {
    for (let i = 0; i < 200 && !check(); i++) {
      await server.pump();
      await act(async () => {
        await new Promise((r) => setTimeout(r, 5));
      });
    }
  };

  await until(() => room(3002) !== null);
  // Following the character by default: its zone, with it in its room.
  expect(room(3002)?.getAttribute("class")).toContain("here");
  click(room(3003));
  await until(() => $("route-summary") !== null);
  expect($("route-summary")?.textContent).toBe("2 steps: 2s");
  // The route saved as an alias through the main window; the answer shows in the pop-out.
  const name = root!.querySelector<HTMLInputElement>("[data-testid=alias-name]")!;
  act(() => {
    name.value = "toshrine";
    name.dispatchEvent(new Event("input", { bubbles: true }));
  });
  click($("save-alias"));
  await until(() => $("map-popout-notice") !== null);
  expect($("map-popout-notice")?.textContent).toMatch(/^Saved "toshrine" in the .+ profile\.$/);

  click($("walk-there"));
  expect(banners).toEqual([]);
  expect(game.inputs().at(-1)).toBe("south");
  // The pop-out stays open after a walk.
  expect(closed).toBe(0);
  expect($("map-window")).not.toBeNull();
});
