#!/usr/bin/env bash
# Times the catalogue generator on the benchmark size and prints the size and time of the tree.
# As a reference it times a plain copy of the same tree: the floor for writing that many files and
# bytes on this disk.
#   bench/catgen.sh [DOCUMENTS] [CATGEN]     (defaults: 30000, build/tools/catgen)
set -euo pipefail
cd "$(dirname "$0")/.."

documents="${1:-30000}"
catgen="${2:-build/tools/catgen}"
if [ ! -x "$catgen" ]; then
    echo "catgen is not built: cmake --build build --target catgen" >&2
    exit 2
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/catgen-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }

start=$(now)
"$catgen" server "$work/server" --documents "$documents" --seed 1 > "$work/catgen.out"
end=$(now)
gen_time=$(elapsed "$start" "$end")
bytes=$(du -sb "$work/server" | cut -f1)
files=$(find "$work/server" -type f | wc -l)
packages=$(find "$work/server" -type f -name '*.kv' | wc -l)

start=$(now)
cp -r "$work/server" "$work/copy"
end=$(now)
copy_time=$(elapsed "$start" "$end")
rm -rf "$work/copy"

cat "$work/catgen.out"
printf '%-44s %s\n' "catgen server --documents $documents" "${gen_time} s"
printf '%-44s %s\n' "  tree size" "$bytes bytes in $files files ($packages packages)"
printf '%-44s %s\n' "  documents per second" "$(awk -v n="$documents" -v t="$gen_time" 'BEGIN { printf "%.0f", (t > 0 ? n / t : 0) }')"
printf '%-44s %s\n' "reference: cp -r of the same tree" "${copy_time} s"
