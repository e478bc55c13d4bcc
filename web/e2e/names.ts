// Character names for tests against the shared stand-in engine: letters only, with a
// random tail so that every run makes new characters.

export function freshName(prefix: string): string {
  const letters = "abcdefghijklmnopqrstuvwxyz";
  let name = prefix;
  for (let i = 0; i < 6; i++) name += letters[Math.floor(Math.random() * letters.length)];
  return name;
}
