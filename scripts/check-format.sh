#!/usr/bin/env bash
# Fails when a C++ file differs from what the project's .clang-format makes of it.
# With no arguments it checks every tracked .cpp and .h outside tests/data.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -gt 0 ]; then
    files=("$@")
else
    mapfile -t files < <(git ls-files '*.cpp' '*.h' | grep -v '^tests/data/')
fi
bad=0
for f in "${files[@]}"; do
    if ! clang-format --style=file:.clang-format --dry-run -Werror "$f" >/dev/null 2>&1; then
        echo "misformatted: $f (clang-format -i $f)"
        bad=1
    fi
done
exit $bad
