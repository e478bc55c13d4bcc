#!/usr/bin/env bash
# Checks the direction of dependencies, without building anything:
#
#  - core/: an area's sources (core/src/<area>/) and public headers
#    (core/include/kestrel/<area>/) include headers of the areas below it only:
#
#        base <- platform, text <- protocol <- session <- app
#        base <- settings <- app
#        session, settings <- automation <- app
#        base <- world <- app;  session <- builder <- app
#
#    core/wasm/ and the tests, fuzzers and benchmarks may include anything.
#  - web/: src/core/ and src/platform/ never import from src/views/ (the views sit on top
#    of them). Uses web/'s ESLint rule when web/node_modules is installed, else a grep of
#    the import lines.
#
# Prints each offending file with the edge it adds and exits non-zero when there is one.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

# What each area of core/ may include (besides itself). A new area needs its own line.
table='
base:
platform: base
text: base
protocol: base text
session: base platform text protocol
settings: base
automation: base platform text protocol session settings
world: base
builder: base platform text protocol session
app: base platform text protocol session settings automation world builder
'

failed=0

# Every line such as #include "kestrel/session/game_state.h" in the areas' sources and
# public headers (headers directly under kestrel/, such as the generated app_config.h,
# belong to no area), checked against the table.
core_files="$(git ls-files -co --exclude-standard -- 'core/src/*/*' 'core/include/kestrel/*/*')"
if ! printf '%s\n' "$core_files" | xargs -r grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]kestrel/[a-z_]+/' /dev/null |
  awk -v table="$table" '
    BEGIN {
      n = split(table, rows, "\n")
      for (i = 1; i <= n; i++) {
        if (rows[i] == "") continue
        split(rows[i], kv, ":")
        known[kv[1]] = 1
        may[kv[1]] = kv[2]
      }
    }
    {
      file = $0; sub(/:.*/, "", file)
      rest = substr($0, length(file) + 2); line = rest; sub(/:.*/, "", line)
      split(file, parts, "/")
      from = (parts[2] == "src") ? parts[3] : parts[4]
      to = rest; sub(/.*kestrel\//, "", to); sub(/\/.*/, "", to)
      if (!(from in known)) {
        if (!(from in reported)) printf "layering: %s: area \"%s\" is not in the table of tools/check-layering.sh\n", file, from
        reported[from] = 1; bad = 1; next
      }
      if (to == from || index(" " may[from] " ", " " to " ") > 0) next
      allowedText = may[from]; sub(/^ +/, "", allowedText)
      printf "layering: %s:%s: %s includes %s (core/%s may include: %s)\n", file, line, from, to, from, (allowedText == "" ? "nothing else" : allowedText)
      bad = 1
    }
    END { exit bad }' >&2; then
  failed=1
fi

# web/: the core's wrapper and types and the platform adapters never import the views.
web_sources() {
  git ls-files -co --exclude-standard -- 'web/src/core/*.ts' 'web/src/core/*.tsx' 'web/src/platform/*.ts' 'web/src/platform/*.tsx' |
    grep -v '^web/src/core/generated/'
}
if [ -x web/node_modules/.bin/eslint ]; then
  if ! (cd web && node_modules/.bin/eslint --no-warn-ignored src/core src/platform) >&2; then
    echo "layering: web/src/core or web/src/platform imports from web/src/views (see above)" >&2
    failed=1
  fi
else
  while IFS= read -r hit; do
    echo "layering: $hit: imports from the views (web/src/core and web/src/platform must not)" >&2
    failed=1
  done < <(web_sources | xargs -r grep -nE "(from|import)[[:space:]]*\(?[[:space:]]*[\"']([^\"']*/)?views(/[^\"']*)?[\"']" /dev/null |
    cut -d: -f1,2)
fi

if [ "$failed" -ne 0 ]; then
  echo "layering: FAILED" >&2
  exit 1
fi
echo "layering: ok"
