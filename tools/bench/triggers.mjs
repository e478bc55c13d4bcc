// Line triggers that never fire on the benchmark corpus, in the mix a large profile might
// hold: "contains" phrases, "%1 tells you, '%2'"-style leading captures and regular
// expressions with a leading capture. The same kinds as core/bench/trigger_corpus.h.

const ACTORS = ["A cityguard", "The innkeeper", "A grey wolf", "A moor hermit", "Someone"];
const DEEDS = ["hands you", "offers you", "drops", "polishes", "buries", "hides"];
const THINGS = ["a silver key", "an iron ring", "a torn map", "a bone flute", "a moss agate", "a peat brick"];
const ORDERS = ["heal me", "rescue", "follow", "assist", "bless", "recall now", "wait here", "guard the door"];
const SHOUTS = ["shouts", "yells", "screams", "bellows"];

/** `count` trigger records for the Everyone profile. */
export function neverFiringTriggers(count) {
  const pick = (list, i) => list[(i * 7 + 3) % list.length];
  const triggers = [];
  for (let i = 0; i < count; i++) {
    let match = "contains";
    let pattern;
    if (i % 3 === 0) pattern = `${pick(ACTORS, i)} ${pick(DEEDS, i + 1)} ${pick(THINGS, i + 2)} #${i}`;
    else if (i % 3 === 1) pattern = `%1 tells you, '${pick(ORDERS, i)} ${i} %2'`;
    else {
      match = "regex";
      pattern = `^(\\w+) ${pick(SHOUTS, i)} '${pick(ORDERS, i)} ${i}!?'`;
    }
    triggers.push({
      id: `bench-${i}`,
      name: `bench ${i}`,
      enabled: true,
      scope: "all",
      when: { kind: "text", match, pattern },
      actions: [{ type: "send", command: "say %1", as: "self" }],
    });
  }
  return triggers;
}

/**
 * A page script that stores an automation store whose Everyone profile holds `count` such
 * triggers before the client starts (the client fills in the rest of the store).
 */
export function seedTriggersScript(storageKey, count) {
  const store = { profiles: [{ id: "everyone", name: "Everyone", classes: [], triggers: neverFiringTriggers(count) }] };
  return `localStorage.setItem(${JSON.stringify(storageKey)}, ${JSON.stringify(JSON.stringify(store))});`;
}
