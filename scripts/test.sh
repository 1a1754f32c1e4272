#!/usr/bin/env bash
# Sets up, then builds everything once in the sanitizer tree (build-fuzz: clang, ASan and UBSan:
# libraries, programs, tools, benchmarks, test programs and fuzz targets), runs every test there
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

bash scripts/fuzz.sh --unit-tests 20
