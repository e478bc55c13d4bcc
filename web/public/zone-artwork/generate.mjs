// Draws the 40 zone pictures as small square SVG files: a tinted backdrop with a simple
// emblem per kind. Run with `node web/public/zone-artwork/generate.mjs` after changing them.
import { writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));

// Emblems on a 100 × 100 board.
const tower = (c) =>
  `<rect x="40" y="24" width="20" height="56" fill="${c}"/><path d="M36 24h28l-14-16z" fill="${c}"/><rect x="46" y="40" width="8" height="10" fill="#0008"/>`;
const castle = (c) =>
  `<path d="M18 82V40h10v8h10v-8h10v8h4v-8h10v8h10v-8h10v42z" fill="${c}"/><rect x="44" y="62" width="12" height="20" fill="#0008"/>`;
const trees = (c) =>
  `<path d="M30 80l-16 0 16-34 16 34z M62 80l-18 0 18-44 18 44z" fill="${c}"/><rect x="28" y="78" width="4" height="8" fill="#5a3a22"/><rect x="60" y="78" width="4" height="8" fill="#5a3a22"/>`;
const waves = (c) =>
  `<path d="M10 50q10-10 20 0t20 0 20 0 20 0M10 66q10-10 20 0t20 0 20 0 20 0" stroke="${c}" stroke-width="6" fill="none"/>`;
const peaks = (c) => `<path d="M8 84l26-50 16 28 14-22 28 44z" fill="${c}"/><path d="M34 34l7 13h-14z" fill="#fff"/>`;
const houses = (c) =>
  `<path d="M14 82V56l14-12 14 12v26zM46 82V50l16-14 16 14v32z" fill="${c}"/><rect x="24" y="68" width="8" height="14" fill="#0008"/><rect x="58" y="66" width="8" height="16" fill="#0008"/>`;
const cave = (c) => `<path d="M10 84q0-56 40-56t40 56z" fill="${c}"/><path d="M32 84q0-30 18-30t18 30z" fill="#000a"/>`;
const ruins = (c) =>
  `<rect x="18" y="40" width="10" height="44" fill="${c}"/><rect x="44" y="56" width="10" height="28" fill="${c}"/><rect x="70" y="34" width="10" height="50" fill="${c}"/><rect x="14" y="34" width="30" height="6" fill="${c}"/>`;
const dunes = (c) => `<circle cx="70" cy="30" r="12" fill="#f6d365"/><path d="M0 80q30-30 60 0t40-6v26H0z" fill="${c}"/>`;
const temple = (c) =>
  `<path d="M14 38l36-20 36 20z" fill="${c}"/><rect x="20" y="42" width="8" height="36" fill="${c}"/><rect x="38" y="42" width="8" height="36" fill="${c}"/><rect x="54" y="42" width="8" height="36" fill="${c}"/><rect x="72" y="42" width="8" height="36" fill="${c}"/><rect x="14" y="78" width="72" height="6" fill="${c}"/>`;
const pyramid = (c) => `<path d="M10 82l40-60 40 60z" fill="${c}"/><path d="M50 22l40 60H62z" fill="#0003"/>`;
const island = (c) =>
  `<path d="M10 66q40-18 80 0v20H10z" fill="#3d6f9e"/><ellipse cx="50" cy="64" rx="26" ry="8" fill="${c}"/><path d="M50 64V34M50 34q-14-2-18 8M50 34q14-2 18 8" stroke="#3f7a46" stroke-width="4" fill="none"/>`;
const ring = (c) =>
  `<ellipse cx="50" cy="58" rx="38" ry="22" fill="none" stroke="${c}" stroke-width="8"/><ellipse cx="50" cy="58" rx="20" ry="10" fill="${c}" opacity="0.5"/>`;
const canyon = (c) => `<path d="M0 30h36l-8 56H0zM100 30H64l8 56h28z" fill="${c}"/>`;
const bars = (c) =>
  `<rect x="16" y="20" width="68" height="64" fill="none" stroke="${c}" stroke-width="6"/><path d="M32 20v64M50 20v64M68 20v64" stroke="${c}" stroke-width="5"/>`;
const flame = (c) => `<path d="M50 14q26 30 14 56q-6 16-14 16t-14-16q-4-14 6-26q0 12 8 14q-8-26 0-44z" fill="${c}"/>`;
const tent = (c) =>
  `<path d="M14 82l36-60 36 60z" fill="${c}"/><path d="M50 22v60" stroke="#fff8" stroke-width="6"/><path d="M50 22l10-8" stroke="${c}" stroke-width="3"/>`;
const manor = (c) =>
  `<path d="M10 82V46l40-22 40 22v36z" fill="${c}"/><rect x="22" y="54" width="10" height="10" fill="#0008"/><rect x="68" y="54" width="10" height="10" fill="#0008"/><rect x="44" y="60" width="12" height="22" fill="#0008"/>`;
const anvil = (c) =>
  `<path d="M18 40h56q8 0 12 8H62v10l8 14H30l8-14V48H18z" fill="${c}"/><rect x="28" y="72" width="44" height="8" fill="${c}"/>`;
const grove = (c) =>
  `<circle cx="30" cy="52" r="16" fill="${c}"/><circle cx="50" cy="40" r="18" fill="${c}"/><circle cx="70" cy="54" r="16" fill="${c}"/><rect x="47" y="56" width="6" height="26" fill="#5a3a22"/>`;
const lighthouse = (c) =>
  `<path d="M40 84l4-56h12l4 56z" fill="${c}"/><rect x="40" y="18" width="20" height="10" fill="#f6d365"/><path d="M60 22l30-10v20zM40 22l-30-10v20z" fill="#f6d36577"/>`;
const star = (c) => `<path d="M50 12l10 26h28l-22 16 8 28-24-16-24 16 8-28-22-16h28z" fill="${c}"/>`;
const gear = (c) =>
  `<circle cx="50" cy="52" r="24" fill="none" stroke="${c}" stroke-width="10" stroke-dasharray="8 6"/><circle cx="50" cy="52" r="14" fill="none" stroke="${c}" stroke-width="6"/><path d="M50 52V38M50 52h10" stroke="${c}" stroke-width="4"/>`;
const web = (c) =>
  `<g stroke="${c}" stroke-width="2" fill="none"><path d="M50 14v76M12 52h76M22 24l56 56M78 24L22 80"/><circle cx="50" cy="52" r="12"/><circle cx="50" cy="52" r="24"/><circle cx="50" cy="52" r="34"/></g>`;
const crystal = (c) => `<path d="M50 10l14 24-6 50H42l-6-50z" fill="${c}"/><path d="M50 10v74" stroke="#fff6" stroke-width="3"/>`;

const kinds = {
  castle: ["#3b3f52", "#c9c3b4", castle],
  forest: ["#1f3d27", "#4f9a55", trees],
  desert: ["#5a4526", "#e0b56a", dunes],
  sea: ["#173552", "#7fc1ff", waves],
  mountains: ["#2d3440", "#9aa3b3", peaks],
  town: ["#40331f", "#d8b45a", houses],
  cave: ["#221f1d", "#7a6a5a", cave],
  ruins: ["#3a3a30", "#b0a888", ruins],
  swamp: ["#263322", "#7c9a5a", waves],
  tundra: ["#2c3a46", "#e4f0f8", peaks],
  overworld: ["#2b3d2a", "#91b36d", grove],
  city: ["#2e2f38", "#b9bcc8", houses],
  tower: ["#2c2a3d", "#b7a8e0", tower],
  pyramid: ["#4d3c20", "#e6c27a", pyramid],
  island: ["#1b3a52", "#e8d49a", island],
  temple: ["#33302a", "#e8dcc0", temple],
  monastery: ["#3a2f26", "#d9b38c", temple],
  arena: ["#4a2f24", "#e09a6a", ring],
  canyon: ["#4a2c1e", "#c97a4a", canyon],
  prison: ["#26282e", "#8a8f98", bars],
  inferno: ["#3d1510", "#ff7a3a", flame],
  carnival: ["#3a1f3d", "#ff8ad8", tent],
  estate: ["#2f3326", "#c4c08a", manor],
  foundry: ["#2f2622", "#d98a4a", anvil],
  grove: ["#1f3a24", "#6fbf73", grove],
  lighthouse: ["#18324a", "#f4f1e8", lighthouse],
  frozen_forest: ["#24384a", "#bfe4ff", trees],
  viking_village: ["#33291e", "#c9955a", houses],
  sky_realm: ["#1d3558", "#ffffff", star],
  river_of_the_dead: ["#1a1f2e", "#7fa0c8", waves],
  volcano: ["#2e120d", "#ff5a2a", peaks],
  jungle: ["#143a1c", "#3fcf5a", trees],
  underground_city: ["#1c1a22", "#9a8ac8", cave],
  mountain_fortress: ["#2b2f3a", "#a8b0c0", castle],
  griffin_ranch: ["#3a3020", "#e0c070", grove],
  ninja_temple: ["#241c22", "#c84a5a", temple],
  spider_forest: ["#1a1f1a", "#9aa39a", web],
  crystal_tower: ["#1f2a44", "#8fe0ff", crystal],
  clock_tower: ["#2e2a22", "#e0c890", gear],
  toy_town: ["#3a2440", "#ffb0e0", star],
};

for (const [kind, [bg, fg, emblem]] of Object.entries(kinds)) {
  const svg = `<svg xmlns="http://www.w3.org/2000/svg" width="128" height="128" viewBox="0 0 100 100"><rect width="100" height="100" rx="10" fill="${bg}" opacity="0.9"/>${emblem(fg)}</svg>\n`;
  writeFileSync(join(here, `${kind}.svg`), svg);
}
console.log(`${Object.keys(kinds).length} pictures written`);
