#!/usr/bin/env bash
# Builds the sanitizer tree (build-fuzz: clang, AddressSanitizer, UndefinedBehaviorSanitizer; every
# library, program, tool, benchmark, test program and fuzz target) and runs every fuzz target for
# SECONDS (default 30) on its seeds and committed corpus. Fails when a target crashes, leaks, hangs
# or breaks one of its checks; the input that did it is kept under build-fuzz/fuzz-artifacts/<target>/.
#   scripts/fuzz.sh [--unit-tests] [--only NAME] [SECONDS]
#     --unit-tests  first runs every test of the tree (one process per suite) and the corpus replays
#     --only NAME   runs one target (TreeStreamFuzz, ...)
# FUZZ_JOBS: targets run side by side; FUZZ_BUILD_JOBS: parallel compiles and tests (both default to
# the number of processors). VARNEX_PHASE_TIMES: a file to which each phase's seconds are added.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=30
unit_tests=0
only=""
while [ $# -gt 0 ]; do
    case "$1" in
    --unit-tests) unit_tests=1 ;;
    --only) only="$2"; shift ;;
    [0-9]*) seconds="$1" ;;
    *) echo "usage: scripts/fuzz.sh [--unit-tests] [--only NAME] [SECONDS]" >&2; exit 2 ;;
    esac
    shift
done

jobs=$(nproc 2>/dev/null || echo 2)
fuzz_jobs="${FUZZ_JOBS:-$jobs}"
build_jobs="${FUZZ_BUILD_JOBS:-$jobs}"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
build=build-fuzz

phase_start=$SECONDS
phase_done() {
    if [ -n "${VARNEX_PHASE_TIMES:-}" ]; then
        echo "$1 $((SECONDS - phase_start))" >>"$VARNEX_PHASE_TIMES"
    fi
    phase_start=$SECONDS
}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNEX_SANITIZE=ON >/dev/null
cmake --build "$build" --parallel "$build_jobs"
phase_done sanitizer-build

# Any finding ends the program.
export ASAN_OPTIONS="${ASAN_OPTIONS:-halt_on_error=1:check_initialization_order=1:strict_init_order=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export QT_QPA_PLATFORM=offscreen

if [ "$unit_tests" = 1 ]; then
    (cd "$build" && ctest --output-on-failure --parallel "$build_jobs" --timeout 900)
    phase_done sanitizer-tests
fi

work="$build/fuzz-work"
artifacts="$build/fuzz-artifacts"
mapfile -t targets < <(find "$build/fuzz" -maxdepth 1 -type f -name '*Fuzz' -perm -u+x -printf '%f\n' | sort)
if [ -n "$only" ]; then
    targets=("$only")
fi
if [ ${#targets[@]} -eq 0 ]; then
    echo "fuzz: no targets in $build/fuzz" >&2
    exit 1
fi

# The budget of a text reader (a second per 64 KB) holds on a runner that has a processor to give
# each target: there this fixed workload (64 MB through md5sum) takes about pace_nominal_ms. Timed
# again right before each target starts, with the targets already running beside it, its time over
# the nominal one scales the budget (never below it, at most 8 times), so that a busy runner does
# not fail a reader that keeps pace while a slow reader still fails.
pace_nominal_ms=250
pace_factor_percent() {
    local start end ms
    start=$(date +%s%N)
    head -c 64M /dev/zero | md5sum >/dev/null
    end=$(date +%s%N)
    ms=$(((end - start) / 1000000))
    local percent=$((ms * 100 / pace_nominal_ms))
    if [ "$percent" -lt 100 ]; then percent=100; fi
    if [ "$percent" -gt 800 ]; then percent=800; fi
    echo "$percent"
}

run_target() {
    local name="$1" bin="$build/fuzz/$1"
    local seeds="$work/$name/seeds" corpus="$work/$name/corpus" committed="tests/fuzz/corpus/$name"
    rm -rf "$seeds" "$artifacts/$name"
    mkdir -p "$seeds" "$corpus" "$committed" "$artifacts/$name"
    VARNEX_FUZZ_SEEDS="$seeds" "$bin" >/dev/null 2>&1
    # A target whose source names a "fuzz target max_len" (the text readers) takes inputs up to that
    # size and fails a unit that takes over a second per 64 KB of it, scaled by the runner's pace
    # (above). libFuzzer grows lengths slowly (a few hundred bytes after minutes; some KB in 20 s
    # without its length control), so length control is off and a seed of the whole size is added.
    local sizes=(-timeout=20) max_len pace="" budget=""
    max_len=$(grep -m1 -o '^// fuzz target max_len: *[0-9]*' "tests/fuzz/$name.cpp" 2>/dev/null | grep -o '[0-9]*$' || true)
    if [ -n "$max_len" ]; then
        pace=$(pace_factor_percent)
        budget=$(((((max_len + 65535) / 65536) * pace + 99) / 100))
        sizes=(-max_len="$max_len" -len_control=0 -timeout="$budget")
        # One seed as large as the target takes, its own seeds over and over, so that the budget is
        # tried on the largest input from the first second on.
        if [ -n "$(find "$seeds" -type f -size +0 -print -quit)" ]; then
            cat "$seeds"/* >"$work/$name.large"
            while [ "$(stat -c %s "$work/$name.large")" -lt "$max_len" ]; do
                cat "$work/$name.large" "$work/$name.large" >"$work/$name.larger"
                mv "$work/$name.larger" "$work/$name.large"
            done
            head -c "$max_len" "$work/$name.large" >"$seeds/large-input"
            rm -f "$work/$name.large"
        fi
    fi
    # New inputs go to the work corpus, which later runs start from.
    if "$bin" -max_total_time="$seconds" "${sizes[@]}" -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$artifacts/$name/" "$corpus" "$seeds" "$committed" >"$work/$name.log" 2>&1; then
        local limit=""
        if [ -n "$budget" ]; then
            limit=" (unit budget ${budget} s: runner pace ${pace} % of nominal)"
        fi
        echo "fuzz: $name: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$work/$name.log" | grep -o '[0-9]*$') runs, no finding$limit"
        return 0
    fi
    echo "fuzz: $name FAILED; log $work/$name.log, input in $artifacts/$name/:" >&2
    if [ -n "$budget" ]; then
        echo "fuzz: $name: unit budget ${budget} s (runner pace ${pace} % of nominal)" >&2
    fi
    ls "$artifacts/$name" >&2 || true
    grep -m5 -E 'ERROR|runtime error|check failed|SUMMARY' "$work/$name.log" >&2 || true
    return 1
}

mkdir -p "$work"
rm -f "$work"/*.status
for name in "${targets[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$fuzz_jobs" ]; do
        wait -n || true
    done
    (if run_target "$name"; then echo ok >"$work/$name.status"; else echo failed >"$work/$name.status"; fi) &
done
wait
phase_done fuzzing
failed=0
for name in "${targets[@]}"; do
    if ! grep -qx ok "$work/$name.status" 2>/dev/null; then
        failed=1
    fi
done
if [ "$failed" != 0 ]; then
    echo "fuzz: a target failed. Reproduce with $build/fuzz/<target> <input>; once fixed, add the input to" \
        "tests/fuzz/corpus/<target>/ as a regression case." >&2
    exit 1
fi
