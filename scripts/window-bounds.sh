#!/bin/bash
# Bounds of the main window's code (methods of the form, long functions, event pumps, callables in
# headers, caption look-ups, toolbar gate): run from a tree's root (or pass it). Needs universal-ctags.
command -v ctags >/dev/null || { echo "window-bounds.sh: ctags (universal-ctags) is not installed" >&2; exit 2; }
cd "${1:-.}" || exit 1
ui=src/viewer/main/ui
echo "TMainForm methods (ctags prototypes+inline functions, class TMainForm):"
ctags -f - --language-force=C++ --c++-kinds=+p --fields=+Ks $ui/MainForm.h \
  | awk -F'\t' '/\t(prototype|function)\t/ && /class:([a-z:]*::)?TMainForm(\t|$)/' | wc -l
echo "functions in $ui over 60 lines (ctags start..end):"
for f in $ui/*.cpp $ui/*.h; do
  ctags -f - --language-force=C++ --fields=+Kne "$f" \
    | awk -F'\t' -v f="$f" '/\tfunction\t/ { s=0; e=0; for (i=4;i<=NF;i++) { if ($i ~ /^line:/) s=substr($i,6); if ($i ~ /^end:/) e=substr($i,5) } if (e-s+1 > 60) printf "  %4d %s %s\n", e-s+1, f, $1 }'
done | sort -rn
echo "longest 5:"
for f in $ui/*.cpp $ui/*.h; do
  ctags -f - --language-force=C++ --fields=+Kne "$f" \
    | awk -F'\t' -v f="$f" '/\tfunction\t/ { s=0; e=0; for (i=4;i<=NF;i++) { if ($i ~ /^line:/) s=substr($i,6); if ($i ~ /^end:/) e=substr($i,5) } printf "  %4d %s %s\n", e-s+1, f, $1 }'
done | sort -rn | head -5
echo "event pumps (ProcessMessages() calls, comments excluded):"
grep -n 'ProcessMessages()' $ui/* | grep -v '^\S*:\s*//' | grep -v '//.*ProcessMessages' | wc -l
echo "std::function in $ui headers:"
cat $ui/*.h | grep -o 'std::function<' | wc -l
echo "caption look-ups (menuItem(...)/button(QStringLiteral(...))/text() ==):"
grep -En 'menuItem\(|button\(QStringLiteral\(|text\(\) ==' $ui/* | wc -l
echo "toolbar gate switches (setToolbarEnabled/toolbarEnabledRequested):"
grep -En 'setToolbarEnabled\((true|false)\)|toolbarEnabledRequested\((true|false)\)' $ui/* | wc -l
grep -ln 'setToolbarEnabled\|toolbarEnabledRequested' $ui/* | wc -l
