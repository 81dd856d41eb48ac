#!/usr/bin/env bash
# Remakes the pictures of the HTML page in hard cases, in docs/page-cases/:
# a crowded history (one assessment two years before eight weekly ones and
# two on one day, the last edited to state a score of 99), a one-word first name of 2,000 letters, and a first name
# that ends in a right-to-left override. The questionnaire writes the
# reports, the exporter makes a page of each, and the installed Chromium
# takes a picture of each client's section at 360 and 1280 pixels.
#   docs/page_cases.sh [BUILD_DIR] [NAME_SUFFIX]   (default: build/default)
# Needs `npm ci` in tests/browser (puppeteer-core).
set -euo pipefail
docs=$(realpath "$(dirname "$0")")
build=$(realpath "${1:-$docs/../build/default}")
suffix=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$docs/page-cases"

# interview DIR DATE FIRST LAST BORN YES: one report with YES answers 'y'.
interview() {
  local dir=$1 date=$2 first=$3 last=$4 born=$5 yes=$6
  mkdir -p "$dir"
  {
    printf '%s\n' "$date" "$first" "$last" "$born"
    for k in $(seq 11); do
      if [ "$k" -le "$yes" ]; then echo y; else echo n; fi
    done
  } | (cd "$dir" && "$build/voruvezirud" >/dev/null)
}

interview "$work/crowded" 12/03/2024 Maria Lind 14/07/1975 9
day=0
for yes in 8 8 7 6 6 5 4 3; do
  interview "$work/crowded" "$(date -d "2026-01-05 + $day days" +%d/%m/%Y)" \
    Maria Lind 14/07/1975 "$yes"
  day=$((day + 7))
done
interview "$work/crowded" 02/03/2026 Maria Lind 14/07/1975 5
interview "$work/crowded" 02/03/2026 Maria Lind 14/07/1975 2
# The last report states 99 for its two 'y' answers: an inconsistent one.
python3 - "$work/crowded/etohdsmv.txt" <<'EOF'
import sys
path = sys.argv[1]
data = open(path, "rb").read()
at = data.rindex(b"score is:  2 ")
open(path, "wb").write(data[:at] + b"score is:  99 " + data[at + 13:])
EOF

long=$(printf 'a%.0s' $(seq 2000))
interview "$work/long" 08/01/2026 "$long" Lind 14/07/1975 7
interview "$work/long" 05/02/2026 "$long" Lind 14/07/1975 4

interview "$work/bidi" 20/02/2026 "$(printf 'Anna\u202e')" Berg 02/05/1980 3
interview "$work/bidi" 14/03/2026 "$(printf 'Anna\u202e')" Berg 02/05/1980 1

for case in crowded long bidi; do
  (cd "$work/$case" &&
   "$build/voruvezirud-export" --format html --output page.html etohdsmv.txt) || true
done
node "$docs/page_cases.mjs" "$work" "$docs/page-cases" "$suffix"
