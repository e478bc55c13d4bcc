// Deterministic game output for the throughput benchmarks: room descriptions, combat
// rounds, channel and tell lines, who lists, inventories and ambient lines, coloured
// with SGR codes (16 colours, 256 colours, truecolor, bold, italic, underline) and
// carrying the game's in-band marks (line tags, entity references, effect marks, help
// and web links) at about the rate a real engine sends them. The output comes as a list
// of engine messages: "text" messages of a few hundred bytes to a few KB (1.2 KB on
// average: 20 MiB make about 18,000), a "prompt" message after a text message once 6 to
// 10 lines have come since the last one, and optionally "event" messages (vitals after
// every prompt, one channel event per channel line).
//
// Only Node's standard library is used; the same seed and size always give the same
// messages.

const ESC = "\x1b";
const RESET = `${ESC}[0m`;
const sgr = (...codes) => `${ESC}[${codes.join(";")}m`;
const fg256 = (n) => sgr(38, 5, n);
const rgb = (r, g, b) => sgr(38, 2, r, g, b);
const osc = (body) => `${ESC}]${body}\x07`;
const tagOn = (tag) => osc(`777;${tag};1`);
const tagOff = (tag) => osc(`777;${tag};0`);
const ref = (kind, vnum) => osc(`778;${kind}=${vnum}`);
const playerRef = (name) => osc(`778;player=${name}`);
const effectOn = (id, kind) => osc(`779;${id};${kind}`);
const effectOff = () => osc("779;0");
const link = (uri, text) => `${osc(`8;;${uri}`)}${text}${osc("8;;")}`;

/** A small, fast, seeded generator (mulberry32). */
export class Random {
  constructor(seed) {
    this.state = seed >>> 0;
  }
  next() {
    this.state = (this.state + 0x6d2b79f5) >>> 0;
    let t = this.state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  }
  below(n) {
    return Math.floor(this.next() * n);
  }
  between(lo, hi) {
    return lo + this.below(hi - lo + 1);
  }
  pick(items) {
    return items[this.below(items.length)];
  }
  chance(p) {
    return this.next() < p;
  }
}

const ROOMS = [
  "The Market Square of Moorhaven",
  "A Narrow Alley Behind the Tannery",
  "Inside the Kestrel Inn",
  "On the Moor Road, North of the Ford",
  "The Old Watchtower",
  "A Damp Cave Beneath Kestrel Tor",
  "The Chapel on the Hill",
  "Among the Standing Stones",
  "A Peat Cutter's Hut",
  "The North Gate of Moorhaven",
];
const WORDS = [
  "the", "old", "stones", "wind", "moor", "heather", "path", "winds", "between", "grey", "walls", "and", "a",
  "faint", "smell", "of", "peat", "smoke", "drifts", "from", "north", "lanterns", "sway", "beneath", "cobbles",
  "mossy", "ancient", "crumbling", "towers", "rise", "over", "the", "valley", "where", "sheep", "graze", "on",
  "bracken", "slopes", "caf\u00e9", "r\u00e9sum\u00e9", "na\u00efve", "\u2014", "rain", "has", "worn", "deep",
  "ruts", "into", "road", "while", "crows", "watch", "from", "a", "leaning", "gibbet", "far", "below",
];
const MOBS = [
  ["A cityguard", 3010],
  ["The innkeeper", 3005],
  ["A grey wolf", 3120],
  ["A moor hermit", 3141],
  ["A kestrel", 3150],
  ["A mangy goblin", 3201],
  ["The peat cutter", 3033],
  ["An acolyte of the stones", 3077],
];
const HITS = ["hits", "slashes", "MAULS", "DECIMATES", "misses", "grazes", "scratches", "MASSACRES", "bruises"];
const HIT_COLOURS = [sgr(31), sgr(1, 31), fg256(196), fg256(208), sgr(33), rgb(220, 60, 60)];
const PLAYERS = ["Ann", "Borin", "Cwen", "Dagny", "Eluned", "Fenwick", "Gorse", "Hild", "Ivo", "Wren"];
const CLASSES = ["Warrior", "Ranger", "Cleric", "Mage", "Thief", "Druid"];
const TOPICS = ["recall", "doors", "magic%20missile", "group", "kestrel's-rest", "channels"];
const ITEMS = [
  "a loaf of dark rye bread",
  "a battered iron lantern",
  "a waterskin",
  "a sprig of white heather",
  "a rusted key",
  "a leather-bound journal",
  "a vial of murky green liquid",
  "a wolf pelt",
  "a silver ring set with jet",
  "a bundle of peat",
];
const AMBIENT = [
  `${sgr(32)}A cool wind runs through the heather of the moor.${RESET}`,
  `${fg256(208)}Embers drift up from the charcoal burner's clamp.${RESET}`,
  `${rgb(120, 180, 255)}Mist gathers in the hollows below Kestrel Tor.${RESET}`,
  `${sgr(3, 35)}Somewhere a kestrel cries over the tor.${RESET}`,
  `${sgr(34, 1)}Rain patters on the slate roofs of Moorhaven.${RESET}`,
  `${sgr(48, 5, 236, 38, 5, 250)}The square is quiet but for the pigeons.${RESET}`,
  `${sgr(37)}A bell tolls twice from the chapel on the hill.${RESET}`,
  "You are hungry.",
  "You are thirsty.",
  `${rgb(255, 200, 80)}${sgr(48, 2, 40, 20, 0)}The lantern light is warm and gold.${RESET}`,
  "",
];
const SAYINGS = [
  "anyone up for the barrow run tonight?",
  "the north gate shuts at dusk, mind",
  "selling wolf pelts, 12 silver each, tell me",
  "has anyone seen my journal? leather-bound, slightly singed",
  "grats on the level!",
  "the hermit on the moor knows the way to the standing stones",
  "lag or is it just me?",
  "brb, kettle",
  "that goblin hit me for 48 \u2014 forty-eight!",
  "who wants to group for the tor?",
];

function words(rnd, width) {
  let line = "";
  while (line.length < width) line += (line ? " " : "") + rnd.pick(WORDS);
  return line;
}

function room(rnd) {
  const out = [];
  out.push(`${tagOn("room")}${sgr(1, 36)}${rnd.pick(ROOMS)}${RESET}`);
  const lines = rnd.between(3, 7);
  for (let i = 0; i < lines; i++) out.push(`${i === 0 ? "   " : ""}${words(rnd, i === 0 ? 70 : 74)}`);
  const exits = ["north", "east", "south", "west", "up", "down"].filter(() => rnd.chance(0.5));
  out.push(`${sgr(32)}[ Exits: ${exits.length ? exits.join(" ") : "none"} ]${RESET}${tagOff("room")}`);
  for (let i = rnd.below(3); i > 0; i--) out.push(`${sgr(36)}${cap(rnd.pick(ITEMS))} lies here.${RESET}`);
  for (let i = rnd.below(4); i > 0; i--) {
    const [mob, vnum] = rnd.pick(MOBS);
    out.push(`${ref("mob", vnum)}${sgr(33)}${mob} is here, watching you carefully.${RESET}`);
  }
  return out;
}

function cap(text) {
  return text.charAt(0).toUpperCase() + text.slice(1);
}

function combat(rnd, state) {
  const out = [];
  const [mob, vnum] = rnd.pick(MOBS);
  const rounds = rnd.between(1, 4);
  for (let r = 0; r < rounds; r++) {
    const dealt = rnd.below(90);
    const taken = rnd.below(40);
    state.hp -= taken;
    if (state.hp < 80) state.hp = state.maxhp;
    out.push(
      `${tagOn("swing")}Your slash ${rnd.pick(HIT_COLOURS)}${rnd.pick(HITS)}${RESET} ${mob.toLowerCase()}! ${fg256(208)}[${dealt}]${RESET}${tagOff("swing")}`,
    );
    out.push(`${ref("mob", vnum)}${mob} ${sgr(31)}${rnd.pick(HITS)}${RESET} you. ${rgb(200, 40, 40)}(${taken})${RESET}`);
    if (rnd.chance(0.3)) out.push(`${mob} ${fg256(rnd.pick([46, 118, 226, 214, 196]))}has a few scratches.${RESET}`);
  }
  if (rnd.chance(0.2)) {
    out.push(`${effectOn(rnd.between(10, 14), "r")}${sgr(31)}You are burning!${RESET}${effectOff()} ${sgr(90)}(2 rounds)${RESET}`);
  }
  if (rnd.chance(0.15)) {
    out.push(`${mob} ${sgr(1, 31)}is DEAD!!${RESET}`);
    out.push(`You receive ${sgr(1, 37)}${rnd.between(40, 400)}${RESET} experience points.`);
  }
  return out;
}

function channel(rnd, events) {
  const who = rnd.pick(PLAYERS);
  const saying = rnd.pick(SAYINGS);
  let line;
  let name;
  switch (rnd.below(5)) {
    case 0:
      name = "gossip";
      line = `${fg256(141)}[Gossip] ${sgr(1)}${who}${RESET}${fg256(141)}: '${saying}'${RESET}`;
      break;
    case 1:
      name = "tell";
      line = `${playerRef(who)}${sgr(35)}${who} tells you, '${saying}'${RESET}`;
      break;
    case 2:
      name = "ooc";
      line = `${sgr(1, 33)}[OOC] ${who}: ${saying}${RESET}`;
      break;
    case 3:
      name = "group";
      line = `${sgr(36)}[Group] ${sgr(1, 36)}${who}${RESET}${sgr(36)}: ${saying}${RESET}`;
      break;
    default:
      name = "gossip";
      line = rnd.chance(0.5)
        ? `${fg256(141)}[Gossip] ${who}: read ${link(`kestrelmoor://help/${rnd.pick(TOPICS)}`, `${sgr(92)}this help${RESET}${fg256(141)}`)} first${RESET}`
        : `${fg256(141)}[Gossip] ${who}: see ${link(`https://kestrelmoor.example/guide?page=${rnd.below(9)}`, "the guide")}${RESET}`;
  }
  if (events) events.push({ package: "Comm.Channel", data: { channel: name, line: strip(line), text: saying, talker: who, self: false } });
  return [line];
}

function who(rnd) {
  const out = [`${sgr(1, 37)}------------------------- Players in Kestrel Moor -------------------------${RESET}`];
  const count = rnd.between(6, 16);
  for (let i = 0; i < count; i++) {
    const level = String(rnd.between(1, 50)).padStart(2, " ");
    const cls = rnd.pick(CLASSES).padEnd(7, " ");
    const name = rnd.pick(PLAYERS);
    const flags = rnd.chance(0.2) ? ` ${fg256(220)}(AFK)${RESET}` : rnd.chance(0.1) ? ` ${sgr(5, 31)}[PK]${RESET}` : "";
    out.push(`[${sgr(36)}${level} ${cls}${RESET}] ${playerRef(name)}${sgr(1)}${name}${RESET} the ${words(rnd, 18)}${flags}`);
  }
  out.push(`${sgr(1, 37)}${count} characters on, the most today was ${count + rnd.below(20)}.${RESET}`);
  return out;
}

function inventory(rnd) {
  const out = [`${sgr(4)}You are carrying:${RESET}`];
  for (let i = rnd.between(3, 12); i > 0; i--) {
    const count = rnd.chance(0.3) ? ` ${sgr(90)}(x${rnd.between(2, 9)})${RESET}` : "";
    out.push(`     ${sgr(36)}${rnd.pick(ITEMS)}${RESET}${count}`);
  }
  return out;
}

function ambient(rnd) {
  const out = [rnd.pick(AMBIENT)];
  if (rnd.chance(0.1)) out.push(`Type ${link(`kestrelmoor://help/${rnd.pick(TOPICS)}`, `${sgr(92)}help${RESET}`)} to learn more.`);
  if (rnd.chance(0.1)) {
    out.push(`${effectOn(rnd.between(20, 24), "g")}${sgr(92)}You feel a little stronger as the regeneration works.${RESET}${effectOff()}`);
  }
  return out;
}

function strip(text) {
  // eslint-disable-next-line no-control-regex
  return text.replace(/\x1b\][^\x07]*\x07/g, "").replace(/\x1b\[[0-9;]*m/g, "");
}

function prompt(state) {
  return `${sgr(32)}<${state.hp}/${state.maxhp}hp ${sgr(36)}${state.mana}/${state.maxmana}m ${sgr(33)}${state.mv}/${state.maxmv}mv${RESET}> `;
}

function vitals(state) {
  const { hp, maxhp, mana, maxmana, mv, maxmv } = state;
  return { package: "Char.Vitals", data: { hp, maxhp, mana, maxmana, mv, maxmv } };
}

/** UTF-8 length of a string. */
export function utf8Length(text) {
  return Buffer.byteLength(text, "utf8");
}

/**
 * About `bytes` bytes of game text (text and prompt messages, counted in UTF-8) as a list
 * of engine messages: {type: "text", text} / {type: "prompt", text, password: false} /
 * {type: "event", package, data}. Also returns the totals.
 */
export function buildCorpus({ bytes, seed = 1, events = false }) {
  const rnd = new Random(seed);
  const state = { hp: 523, maxhp: 600, mana: 210, maxmana: 210, mv: 330, maxmv: 330 };
  const messages = [];
  const totals = { textBytes: 0, lines: 0, textMessages: 0, promptMessages: 0, eventMessages: 0 };
  let sincePrompt = 0;
  let promptEvery = rnd.between(6, 10);
  while (totals.textBytes < bytes) {
    // One text message: output segments until a size drawn between 130 bytes and 2.3 KB
    // (log-uniform) is reached; whole segments make messages of 1.2 KB on average.
    const target = 130 * Math.pow(18, rnd.next());
    const pending = [];
    let text = "";
    let lines = 0;
    while (utf8Length(text) < target) {
      let segment;
      const kind = rnd.below(20);
      if (kind < 5) segment = room(rnd);
      else if (kind < 11) segment = combat(rnd, state);
      else if (kind < 15) segment = channel(rnd, events ? pending : null);
      else if (kind < 16) segment = who(rnd);
      else if (kind < 17) segment = inventory(rnd);
      else segment = ambient(rnd);
      text += segment.map((l) => `${l}\r\n`).join("");
      lines += segment.length;
    }
    for (const event of pending) {
      messages.push({ type: "event", ...event });
      totals.eventMessages++;
    }
    messages.push({ type: "text", text });
    totals.textMessages++;
    totals.textBytes += utf8Length(text);
    totals.lines += lines;
    sincePrompt += lines;
    if (sincePrompt >= promptEvery) {
      state.mana = state.mana > 20 ? state.mana - rnd.below(5) : state.maxmana;
      state.mv = state.mv > 100 ? state.mv - rnd.below(3) : state.maxmv;
      const text = prompt(state);
      messages.push({ type: "prompt", text, password: false });
      totals.promptMessages++;
      totals.textBytes += utf8Length(text);
      totals.lines++;
      if (events) {
        messages.push({ type: "event", ...vitals(state) });
        totals.eventMessages++;
      }
      sincePrompt = 0;
      promptEvery = rnd.between(6, 10);
    }
  }
  return { messages, ...totals };
}

/** The closing lines of a stream: a summary line and the marker line the drivers wait for. */
export function endMessages(marker, totals) {
  const text =
    `${sgr(1, 37)}Bench stream done: ${totals.textBytes} bytes of game text in ${totals.lines} lines ` +
    `(${totals.textMessages} text, ${totals.promptMessages} prompt, ${totals.eventMessages} event messages).${RESET}\r\n` +
    `${marker}\r\n`;
  return [
    { type: "text", text },
    { type: "prompt", text: "<bench> ", password: false },
  ];
}
