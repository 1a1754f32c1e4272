#!/usr/bin/env bash
# Sets up, builds and runs every test, then the sanitizer build: the core libraries' tests once
# under ASan and UBSan and every fuzz target for 20 s. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)

if [ -f build/CMakeCache.txt ] && ! grep -q "CMAKE_GENERATOR:INTERNAL=${generator[1]:-Unix Makefiles}" build/CMakeCache.txt; then
    rm -rf build
fi
cmake -S . -B build "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --parallel "$jobs"
(cd build && ctest --output-on-failure --parallel "$jobs" --timeout 600)

bash scripts/fuzz.sh --unit-tests 20
