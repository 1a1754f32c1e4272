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
# One clang-format process per batch of files; only the names of misformatted files are printed.
out=$(printf '%s\0' "${files[@]}" |
    xargs -0 -n 64 -P "$(nproc)" clang-format --style=file:.clang-format --dry-run 2>&1 |
    grep -oE '^[^:]+:[0-9]+:[0-9]+: (warning|error)' | cut -d: -f1 | sort -u || true)
if [ -n "$out" ]; then
    while read -r f; do echo "misformatted: $f (clang-format -i $f)"; done <<<"$out"
    exit 1
fi
