#!/usr/bin/env bash
# Builds the desktop client's packages in build/package (Release):
#   kestrel-moor-new-client_<version>_amd64.deb           (cpack -G DEB, installs under /usr)
#   kestrel-moor-new-client-<version>-linux-x86_64.tar.gz (cpack -G TGZ, the per-user and update package)
# The front end must be built first (web/dist, `cd web && npx vite build`); it is
# embedded into the program. Extra arguments go to CMake's configure step, e.g.
#   tools/package.sh -DKM_UPDATE_PUBLIC_KEY_OVERRIDE=<key> -DKM_UPDATE_ENDPOINT_OVERRIDE=<url>
# Sign the archive for the update manifest with `minisign -S -m <archive>`; the
# manifest's "signature" is the .minisig file's text, Base64-encoded as a whole.
# Takes several minutes from scratch, so tools/test.sh does not run it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KM_PACKAGE_BUILD_DIR:-$root/build/package}"

if [ ! -f "$root/web/dist/index.html" ]; then
  echo "package.sh: web/dist is missing; build the front end first (cd web && npx vite build)" >&2
  exit 1
fi
generator=()
[ -f "$build/CMakeCache.txt" ] || generator=(-G Ninja)
cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DKM_BUILD_ENGINE=OFF "$@" >/dev/null
flock /tmp/km-build.lock cmake --build "$build" --target kestrel-moor-new-client -j2
cd "$build"
cpack -G DEB
cpack -G TGZ
ls -l "$build"/*.deb "$build"/*.tar.gz

# The update service must accept the archive as a package.
if [ -x "$root/build/native/shell/app/shell_app_tests" ]; then
  KM_CLIENT_PACKAGE="$(ls "$build"/*-linux-x86_64.tar.gz)" "$root/build/native/shell/app/shell_app_tests" \
    --gtest_filter=UpdateInstallation.InstallsTheArchiveThePackagingBuilds --gtest_brief=1
fi
