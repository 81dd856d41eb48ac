#!/usr/bin/env bash
# How long headless Chromium takes to print the HTML page of 5,000 clients
# with 4 reports each (20,000 reports, made by bench/make_caseload.sh with
# the questionnaire itself) to a PDF, and its peak memory: the caseload
# alone (the page followed to its "Print the caseload alone" link), then
# the whole page. Run it with the machine otherwise idle; it is no test of
# the suite.
#   bench/html_print.sh [BUILD_DIR]   (default: build/default)
# Needs `npm ci` in tests/browser and poppler-utils.
set -euo pipefail
here=$(realpath "$(dirname "$0")")
build=$(realpath "${1:-$here/../build/default}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

"$here/make_caseload.sh" "$build"
VORUVEZIRUD_PAGE_DATE=01/07/2026 "$build/voruvezirud-export" --format html --output page.html \
  caseload.txt 2>/dev/null || true
echo "$(grep -c 'FIRST NAME:  ' caseload.txt) reports of 5,000 clients, page of $(wc -c <page.html) bytes"
node "$here/html_print.mjs" page.html "$work"
