#!/usr/bin/env bash
# Sets up, builds and runs the program on the bundled demo catalogue.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
if [ -f build/CMakeCache.txt ] && ! grep -q "CMAKE_GENERATOR:INTERNAL=${generator[1]:-Unix Makefiles}" build/CMakeCache.txt; then
    rm -rf build
fi
cmake -S . -B build "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --parallel "$jobs"

# The demo catalogue, generated once: an update-server tree that the update server serves on
# 127.0.0.1 (the catalogue, the statistics upload, the clock and the geocoder).
demo=build/demo
port="${VARNEX_DEMO_PORT:-8088}"
# Its programs are signed with the development key (the Ed25519 seed is the SHA-256 of
# "varnex development signing key"), whose public half a development build has built in, so the
# demo's updater passes the signature check.
if [ ! -f "$demo/server/products/tessels/tavro_catalogs/catalogs.dat" ] || [ ! -f "$demo/dev-sign.key" ]; then
    echo "Generating the demo catalogue in $demo/server ..."
    rm -rf "$demo/server"
    mkdir -p "$demo"
    (umask 077 && printf 'varnex development signing key' | sha256sum | cut -d' ' -f1 > "$demo/dev-sign.key")
    build/tools/catgen server "$demo/server" --seed 1 --key "$demo/dev-sign.key"
fi
mkdir -p "$demo/uploads"
server_args=("$demo/server" --port "$port" --capture "$demo/uploads" --log "$demo/requests.log")

if [ -x build/src/apps/viewer/varnex ]; then
    build/tools/update-server "${server_args[@]}" > "$demo/update-server.out" 2>&1 &
    server_pid=$!
    trap 'kill "$server_pid" 2>/dev/null || true' EXIT
    build/src/apps/viewer/varnex "$@"
    exit $?
fi

cat <<TEXT
The Viewer is not built yet; this build holds the shared routines, the tools and their tests.
What exists can be checked with: scripts/test.sh

Serving the demo catalogue of $demo/server on http://127.0.0.1:$port/ :
  catalogue base      http://127.0.0.1:$port/products/tessels/tavro_catalogs/
                      catalogs.dat, info.tavro, six data sources with catalog.man and packages,
                      tavro_help.kv, ipl.kv, american.adm, signed test updater programs
  release candidates  http://127.0.0.1:$port/quelt/release_candidate/
  statistics upload   POST http://127.0.0.1:$port/tavro/tavrou.dll   (stored in $demo/uploads)
  server clock        http://127.0.0.1:$port/tavro/tavrou.dll/DateTime
  geocoder            http://127.0.0.1:$port/maps/geo?q=Harrowgate,+OR
  request log         $demo/requests.log
Press Ctrl+C to stop.
TEXT
exec build/tools/update-server "${server_args[@]}"
