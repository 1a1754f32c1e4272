#!/usr/bin/env bash
# Sets up and builds the programs, tools and benchmarks and runs the checks that need no test
# program (format, include floors, core targets), then the sanitizer build: every test program once
# under ASan and UBSan (the windows' offscreen) and every fuzz target for 20 s. The test programs are
# built only there. Exits non-zero on any failure. At its end (also after a failure) it prints how
# long each phase took.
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

jobs=$(nproc 2>/dev/null || echo 2)
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)

if [ -f build/CMakeCache.txt ] && ! grep -q "CMAKE_GENERATOR:INTERNAL=${generator[1]:-Unix Makefiles}" build/CMakeCache.txt; then
    rm -rf build
fi
cmake -S . -B build "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNEX_TESTS=OFF
cmake --build build --parallel "$jobs"
phase_done build
(cd build && ctest --output-on-failure --parallel "$jobs" --timeout 600)
phase_done tests

bash scripts/fuzz.sh --unit-tests 20
