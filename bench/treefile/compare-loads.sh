#!/usr/bin/env bash
# Loads the same tree files with two builds of the loader and compares every loaded node's fields
# (treefile_bench --dump): a change meant to make loading faster must load identical trees.
#   bench/treefile/compare-loads.sh OLD_TREEFILE_BENCH NEW_TREEFILE_BENCH FILE...
# Without files it compares a generated 100,000-node catalogue.
set -euo pipefail
old=$1
new=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
files=("$@")
if [ ${#files[@]} -eq 0 ]; then
    "$new" --write 100000 "$work/Catalog.man"
    files=("$work/Catalog.man")
fi
status=0
for f in "${files[@]}"; do
    "$old" --dump "$f" >"$work/old.txt"
    "$new" --dump "$f" >"$work/new.txt"
    if cmp -s "$work/old.txt" "$work/new.txt"; then
        echo "same: $f ($(($(wc -l <"$work/new.txt") - 2)) nodes)"
    else
        echo "DIFFERENT: $f"
        diff "$work/old.txt" "$work/new.txt" | head -5
        status=1
    fi
done
exit $status
