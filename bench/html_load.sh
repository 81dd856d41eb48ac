#!/usr/bin/env bash
# How long headless Chromium takes to load the HTML page of 5,000 clients
# with 4 reports each (20,000 reports, made by bench/make_caseload.sh with
# the questionnaire itself): the page's size, then the seconds to the load
# event and to the whole layout, the best of three loads. Run it with the
# machine otherwise idle; it is no test of the suite, which must stay quick.
#   bench/html_load.sh [BUILD_DIR] [OTHER_EXPORTER]   (default: build/default)
# With OTHER_EXPORTER, the page that it makes of the same file is measured
# too, for a comparison. Needs `npm ci` in tests/browser.
set -euo pipefail
here=$(realpath "$(dirname "$0")")
build=$(realpath "${1:-$here/../build/default}")
other=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

"$here/make_caseload.sh" "$build"
echo "$(grep -c 'FIRST NAME:  ' caseload.txt) reports of 5,000 clients"
measure() {
  local what=$1 exporter=$2
  VORUVEZIRUD_PAGE_DATE=01/07/2026 "$exporter" --format html --output "$what.html" caseload.txt \
    2>/dev/null || true
  echo "$what: $(wc -c <"$what.html") bytes; $(node "$here/html_load.mjs" "$what.html")"
}
measure page "$build/voruvezirud-export"
[ -z "$other" ] || measure other "$other"
