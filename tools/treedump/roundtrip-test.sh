#!/usr/bin/env bash
# A tree file written from JSON, dumped and written again comes back byte for byte.
set -euo pipefail
treedump=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/in.json" <<'JSON'
[{"class": "TQueltTreeNode", "props": {"Text": "Worldwide", "ImageIndex": 2, "Expanded": true,
  "Font": {"Charset": 1, "Color": -16777208, "Height": -11, "Name": "MS Sans Serif", "Pitch": "fpVariable", "Style": ["fsBold"]},
  "ParentFont": false},
  "record": {"Record_ID": "2", "Version": "3", "Last_Modified": "40938.25", "Filename": "WW", "Signature": "1234", "Viewer_Version": "7"},
  "children": [{"class": "TQueltTreeNode", "props": {"Text": "R\u00e9sum\u00e9 \u2013 caf\u00e9", "NodeType": "ntCheckBox", "State": "cbChecked"},
                "record": {"Record_ID": "DOC1"}, "children": []}]},
 {"class": "", "props": {"Text": ""}, "children": []}]
JSON
"$treedump" --write "$work/in.json" "$work/Catalog.man"
"$treedump" "$work/Catalog.man" > "$work/out.json"
"$treedump" --write "$work/out.json" "$work/Again.man" --bare
"$treedump" --write "$work/out.json" "$work/Bare.man" --bare
cmp "$work/Again.man" "$work/Bare.man"
"$treedump" "$work/Again.man" > "$work/again.json"
cmp "$work/out.json" "$work/again.json"
# The zip form holds the same stream.
"$treedump" --write "$work/out.json" "$work/Zipped.man" --comment 1.0
"$treedump" "$work/Zipped.man" | cmp - "$work/out.json"
# A file that does not load: status 1 and one line.
printf 'PK broken' > "$work/bad.man"
if "$treedump" "$work/bad.man" 2> "$work/err"; then exit 1; fi
[ "$(wc -l < "$work/err")" -eq 1 ]
echo ok
