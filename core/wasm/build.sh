#!/usr/bin/env bash
# Builds the client core as a WebAssembly ES module for the web build:
# web/src/core/generated/kestrel-core.mjs + kestrel-core.wasm (+ its type declarations),
# after the C libraries it links (PCRE2), which are compiled from Debian's sources; then
# the Lua worker's module (lua-host/, Lua 5.4 from Debian's source):
# web/src/platform/lua/generated/lua-worker.mjs + lua-worker.wasm.
# Incremental; files in web/src/core/generated/ are replaced only when they changed.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$root/build/wasm"
out="$root/web/src/core/generated"

# Debian's emscripten needs its own Node modules when another Node is first on PATH.
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"

# PCRE2 (km::pcre2, cmake/Pcre2.cmake): compiled from Debian's source of the installed
# libpcre2-dev release into build/deps/wasm/pcre2/{include,lib}; static 8-bit library only,
# no JIT. Built once, then only checked (a fraction of a second).
deps="$root/build/deps"
pcre2_src="$deps/src/pcre2"
pcre2_build="$deps/wasm/pcre2-build"
pcre2_prefix="$deps/wasm/pcre2"
pcre2_options=(
  -DCMAKE_BUILD_TYPE=Release "-DCMAKE_C_FLAGS_RELEASE=-O2 -DNDEBUG"
  -DBUILD_SHARED_LIBS=OFF -DBUILD_STATIC_LIBS=ON
  -DPCRE2_BUILD_PCRE2_8=ON -DPCRE2_BUILD_PCRE2_16=OFF -DPCRE2_BUILD_PCRE2_32=OFF
  -DPCRE2_SUPPORT_JIT=OFF -DPCRE2_SUPPORT_UNICODE=ON
  -DPCRE2_BUILD_PCRE2GREP=OFF -DPCRE2_BUILD_TESTS=OFF -DPCRE2_SHOW_REPORT=OFF
)
"$root/tools/deb-source.sh" pcre2 libpcre2-dev "$pcre2_src"
# Configured afresh when the source release, Emscripten or the options change.
pcre2_config="$(cat "$pcre2_src/.deb-source"; dpkg-query -W -f='emscripten ${Version}\n' emscripten
  printf '%s\n' "${pcre2_options[@]}")"
if [ ! -f "$pcre2_build/build.ninja" ] || [ "$(cat "$pcre2_build/.km-config" 2>/dev/null)" != "$pcre2_config" ]; then
  rm -rf "$pcre2_build"
  mkdir -p "$deps/wasm"
  emcmake cmake -S "$pcre2_src" -B "$pcre2_build" -G Ninja -Wno-dev "${pcre2_options[@]}" \
    >"$deps/wasm/pcre2-configure.log" 2>&1 || { cat "$deps/wasm/pcre2-configure.log" >&2; exit 1; }
  printf '%s\n' "$pcre2_config" >"$pcre2_build/.km-config"
fi
if ! cmake --build "$pcre2_build" -j2 --target pcre2-8-static >"$deps/wasm/pcre2-build.log" 2>&1; then
  cat "$deps/wasm/pcre2-build.log" >&2
  exit 1
fi
mkdir -p "$pcre2_prefix/include" "$pcre2_prefix/lib"
for f in "$pcre2_build/pcre2.h:$pcre2_prefix/include/pcre2.h" \
  "$pcre2_build/libpcre2-8.a:$pcre2_prefix/lib/libpcre2-8.a"; do
  if ! cmp -s "${f%%:*}" "${f#*:}"; then
    cp "${f%%:*}" "${f#*:}.tmp"
    mv "${f#*:}.tmp" "${f#*:}"
    echo "updated ${f#*:"$root/"}"
  fi
done

if [ ! -f "$build/build.ninja" ]; then
  emcmake cmake -S "$root/core" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" -j2

mkdir -p "$out"
copy_if_changed() {
  if ! cmp -s "$1" "$2"; then
    cp "$1" "$2.tmp"
    mv "$2.tmp" "$2"
    echo "updated ${2#"$root/"}"
  fi
}
copy_if_changed "$build/wasm/kestrel-core.mjs" "$out/kestrel-core.mjs"
copy_if_changed "$build/wasm/kestrel-core.wasm" "$out/kestrel-core.wasm"
copy_if_changed "$root/core/wasm/kestrel-core.d.mts" "$out/kestrel-core.d.mts"

# The Lua worker's module: Lua 5.4 from Debian's source of the installed liblua5.4-dev
# release with the script sandbox (lua-host/), a module of its own that only script runs load.
lua_src="$deps/src/lua5.4"
lua_build="$root/build/wasm-lua"
lua_out="$root/web/src/platform/lua/generated"
"$root/tools/deb-source.sh" lua5.4 liblua5.4-dev "$lua_src"
lua_config="$(cat "$lua_src/.deb-source"; dpkg-query -W -f='emscripten ${Version}\n' emscripten)"
if [ ! -f "$lua_build/build.ninja" ] || [ "$(cat "$lua_build/.km-config" 2>/dev/null)" != "$lua_config" ]; then
  rm -rf "$lua_build"
  emcmake cmake -S "$root/lua-host" -B "$lua_build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    "-DKM_LUA_SOURCE_DIR=$lua_src" >/dev/null 2>&1
  printf '%s\n' "$lua_config" >"$lua_build/.km-config"
fi
if ! cmake --build "$lua_build" -j2 >"$lua_build/build.log" 2>&1; then
  cat "$lua_build/build.log" >&2
  exit 1
fi
mkdir -p "$lua_out"
copy_if_changed "$lua_build/lua-worker.mjs" "$lua_out/lua-worker.mjs"
copy_if_changed "$lua_build/lua-worker.wasm" "$lua_out/lua-worker.wasm"
copy_if_changed "$root/lua-host/lua-worker.d.mts" "$lua_out/lua-worker.d.mts"
