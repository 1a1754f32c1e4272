#!/usr/bin/env bash
# Writes the de-*.csv lists from the de-*.fods sheets as LibreOffice Calc does with a German locale:
# decimal commas, semicolon or TAB between the fields, text cells in quotes or only where needed,
# UTF-8 or Windows-1252. Run from this folder; needs soffice (libreoffice-calc).
set -euo pipefail
profile=$(mktemp -d)
out=$(mktemp -d)
trap 'rm -rf "$profile" "$out"' EXIT
# sheet, separator (59 ";", 9 TAB), quote every text cell, character set (76 UTF-8, 1 Windows-1252), list
convert() {
    LC_ALL=de_DE.UTF-8 LANG=de_DE.UTF-8 soffice -env:UserInstallation="file://$profile" --headless \
        --convert-to "csv:Text - txt - csv (StarCalc):$2,34,$4,1,,1031,$3" --outdir "$out" "$1.fods" >/dev/null
    mv "$out/$1.csv" "$5"
}
convert de-decimal-comma 59 false 76 de-decimal-comma-semicolon.csv
convert de-decimal-comma 59 true 76 de-decimal-comma-semicolon-quoted.csv
convert de-decimal-comma 9 false 76 de-decimal-comma-tab.csv
convert de-decimal-comma 9 true 76 de-decimal-comma-tab-quoted.csv
convert de-decimal-comma 59 false 1 de-decimal-comma-semicolon-cp1252.csv
convert de-mixed 59 false 76 de-mixed-semicolon.csv
convert de-mixed 9 true 76 de-mixed-tab-quoted.csv
