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

if [ -x build/src/apps/viewer/varnex ]; then
    exec build/src/apps/viewer/varnex "$@"
fi

echo "The Viewer is not built yet: this build holds the shared routines and their tests only."
echo "What exists can be checked with: scripts/test.sh"
