#!/usr/bin/env bash
# kvpdf turns a document with header, footer and sections into a PDF with the given information;
# the paper is the locale's or the one named; wrong use and unreadable input fail without writing anything.
set -euo pipefail
kvpdf=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '<p>Page <kvPageNumber/></p>' > "$work/Footer.htm"
{
    printf '<kvFooter src="Footer.htm"/><kvSection name="First"><p>Opening words</p></kvSection>'
    for i in $(seq 1 120); do printf '<p>Line %d</p>' "$i"; done
    printf '<kvSection name="Second"><p>Closing words</p></kvSection>'
} > "$work/Doc.htm"
"$kvpdf" "$work/Doc.htm" "$work/Doc.pdf" --title "Smoke T" --subject "Smoke S" --author "Smoke A" --keywords "Smoke K" > "$work/log"
grep -q ' pages$' "$work/log"
pdfinfo "$work/Doc.pdf" > "$work/info"
grep -q '^Title: *Smoke T$' "$work/info"
grep -q '^Author: *Smoke A$' "$work/info"
grep -q '^Keywords: *Smoke K$' "$work/info"
pages=$(sed -n 's/^Pages: *//p' "$work/info")
[ "$pages" -ge 2 ]
pdftotext -f "$pages" -l "$pages" "$work/Doc.pdf" - | grep -q "Page $pages"
pdftotext "$work/Doc.pdf" - | grep -q 'Opening words'
# The paper: the locale's without a printer to ask, or the one named.
LC_ALL=de_DE.UTF-8 "$kvpdf" "$work/Doc.htm" "$work/Locale.pdf" > /dev/null 2>&1
pdfinfo "$work/Locale.pdf" | grep -q '^Page size: *596 x 842 pts (A4)$'
"$kvpdf" "$work/Doc.htm" "$work/Legal.pdf" --page legal > /dev/null 2>&1
pdfinfo "$work/Legal.pdf" | grep -q '^Page size: *612 x 1008 pts'
# Wrong use: status 2; unreadable input: status 1; no file either way.
if "$kvpdf" "$work/Doc.htm" 2> /dev/null; then exit 1; else [ $? -eq 2 ]; fi
if "$kvpdf" "$work/Doc.htm" "$work/x.pdf" --bogus 2> /dev/null; then exit 1; else [ $? -eq 2 ]; fi
if "$kvpdf" "$work/Doc.htm" "$work/x.pdf" --page Tabloidish 2> /dev/null; then exit 1; else [ $? -eq 2 ]; fi
if "$kvpdf" "$work/Missing.htm" "$work/x.pdf" 2> /dev/null; then exit 1; else [ $? -eq 1 ]; fi
[ ! -e "$work/x.pdf" ]
echo ok
