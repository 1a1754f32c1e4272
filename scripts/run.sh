#!/usr/bin/env bash
# Sets up, builds and runs the program on the bundled demo catalogue.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
port="${VARNEX_DEMO_PORT:-8088}"
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
if [ -f build/CMakeCache.txt ] && ! grep -q "CMAKE_GENERATOR:INTERNAL=${generator[1]:-Unix Makefiles}" build/CMakeCache.txt; then
    rm -rf build
fi
# The Viewer of the demo asks the local update server for its catalogue and statistics.
cmake -S . -B build "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVARNEX_UPDATE_SERVER_HOST="127.0.0.1:$port" -DVARNEX_STATS_SERVER_HOST="127.0.0.1:$port" >/dev/null
cmake --build build --parallel "$jobs"

# The demo catalogue, generated once: an update-server tree that the update server serves on
# 127.0.0.1 (the catalogue, the statistics upload, the clock and the geocoder).
demo=build/demo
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
    # A profile of its own, made once: home, XDG folders, runtime and temporary folders and the
    # machine folder all inside, so no other Viewer answers and no real settings are touched.
    profile="$(pwd)/$demo/profile"
    if [ ! -f "$profile/.ready-2" ]; then
        echo "Preparing the demo profile in $demo/profile ..."
        rm -rf "$profile"
        mkdir -p "$profile"/{home/Documents,home/Desktop,tmp,runtime,machine,appdata}
        chmod 700 "$profile/runtime"
    fi
    export HOME="$profile/home" TMPDIR="$profile/tmp" XDG_RUNTIME_DIR="$profile/runtime"
    export XDG_CONFIG_HOME="$profile/home/.config" XDG_DATA_HOME="$profile/home/.local/share"
    export XDG_CACHE_HOME="$profile/home/.cache" XDG_STATE_HOME="$profile/home/.local/state"
    export XDG_DOCUMENTS_DIR="$profile/home/Documents" XDG_DESKTOP_DIR="$profile/home/Desktop"
    export VARNEX_MACHINE_DIR="$profile/machine"
    if [ ! -f "$profile/.ready-2" ]; then
        # The data-sources folder as a first update leaves it, packages included, so the demo opens
        # documents, folders and photos at once.
        build/tools/catgen data "$profile/data" --seed 1 >/dev/null
        build/tools/kvreg set "" "Application Data Directory" --string "$profile/appdata/"
        build/tools/kvreg set "" "Data Sources Directory" --string "$profile/data/"
        touch "$profile/.ready-2"
    fi

    build/tools/update-server "${server_args[@]}" > "$demo/update-server.out" 2>&1 &
    server_pid=$!
    trap 'kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true' EXIT

    if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
        build/src/apps/viewer/varnex "$@"
        exit $?
    fi

    echo "No display: running the Viewer under Xvfb"
    shot="$demo/main-window.png"
    log="$demo/viewer.err"
    rm -f "$shot" "$log"
    set +e
    # Unattended, the Viewer answers its message boxes itself and says on standard error when a
    # catalogue page shows: the picture is taken once the home page is in, then the Viewer is
    # closed as a user would (SIGTERM closes it as "E&xit" does). Every wait is bounded.
    VARNEX_UNATTENDED=1 xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
        shot=$1 log=$2
        shift 2
        build/src/apps/viewer/varnex "$@" 2>"$log" &
        viewer=$!
        alive() { kill -0 "$viewer" 2>/dev/null; }
        shown=1
        for _ in $(seq 1 600); do
            if grep -q "^varnex: document page shown" "$log"; then shown=0; break; fi
            alive || break
            sleep 0.2
        done
        shot_rc=1
        if [ "$shown" -eq 0 ]; then
            build/tools/winshot "Quelt Varnex" "$shot" --timeout 30 --settle 1500
            shot_rc=$?
        else
            echo "run.sh: the home page did not show" >&2
        fi
        kill -TERM "$viewer" 2>/dev/null
        for _ in $(seq 1 150); do alive || break; sleep 0.2; done
        if alive; then
            echo "run.sh: the Viewer did not close within 30 s" >&2
            kill -KILL "$viewer" 2>/dev/null
        fi
        wait "$viewer"
        viewer_rc=$?
        cat "$log" >&2
        [ "$shot_rc" -eq 0 ] && [ "$viewer_rc" -eq 0 ]
    ' varnex "$shot" "$log" "$@" > "$demo/viewer.out" 2>&1
    rc=$?
    set -e
    if [ "$rc" -ne 0 ] || [ ! -s "$shot" ]; then
        echo "The Viewer did not come up under Xvfb:" >&2
        cat "$demo/viewer.out" >&2
        exit 1
    fi
    echo "The main window: $shot"
    exit 0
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
