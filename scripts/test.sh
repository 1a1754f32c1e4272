#!/usr/bin/env bash
# Sets up, builds the ordinary tree as scripts/run.sh does (gcc, warnings as errors) and runs the
# demo without a display to its end; then builds everything once in the sanitizer tree (build-fuzz:
# clang, ASan and UBSan: libraries, programs, tools, benchmarks, test programs and fuzz targets),
# runs every test there
# (the windows' offscreen) and every fuzz target for 20 s. Exits non-zero on any failure. At its end
# (also after a failure) it prints how long each phase took. The programs scripts/run.sh starts are
# an ordinary build of their own (build/).
set -euo pipefail
cd "$(dirname "$0")/.."

# Phases as "name seconds" lines; scripts/fuzz.sh adds its own.
export VARNEX_PHASE_TIMES
VARNEX_PHASE_TIMES=$(mktemp)
phase_start=$SECONDS
phase_done() {
    echo "$1 $((SECONDS - phase_start))" >>"$VARNEX_PHASE_TIMES"
    phase_start=$SECONDS
}
print_phases() {
    echo "test.sh: time per phase"
    awk '{ printf "  %-18s %4d:%02d\n", $1, $2 / 60, $2 % 60; total += $2 }
         END { printf "  %-18s %4d:%02d\n", "total", total / 60, total % 60 }' "$VARNEX_PHASE_TIMES"
    rm -f "$VARNEX_PHASE_TIMES"
}
trap print_phases EXIT

bash scripts/install-deps.sh
phase_done dependencies

# The tree users build: scripts/run.sh's gcc RelWithDebInfo tree (build/), warnings as errors for
# src/, tools/ and bench/, then the demo run without a display, which must end by itself and leave
# its picture of the main window. A new tree leaves the test programs out: the sanitizer tree runs
# them.
user_args=(-DVARNEX_WERROR=ON)
[ -f build/CMakeCache.txt ] || user_args+=(-DVARNEX_TESTS=OFF)
cmake -S . -B build -G Ninja "${user_args[@]}" >/dev/null
user_log=$(mktemp)
if ! env -u DISPLAY -u WAYLAND_DISPLAY bash scripts/run.sh 2>&1 | tee "$user_log"; then
    echo "test.sh: the ordinary build or its headless run failed" >&2
    rm -f "$user_log"
    exit 1
fi
echo "test.sh: the ordinary gcc tree built with $(grep -c 'warning:' "$user_log" || true) warnings"
rm -f "$user_log"
if [ ! -s build/demo/main-window.png ]; then
    echo "test.sh: scripts/run.sh left no picture of the main window" >&2
    exit 1
fi
echo "test.sh: scripts/run.sh ended by itself; its picture: build/demo/main-window.png ($(stat -c %s build/demo/main-window.png) bytes)"
phase_done user-build-and-run

bash scripts/fuzz.sh --unit-tests 20
