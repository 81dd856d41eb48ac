#!/usr/bin/env bash
# Prints the time, peak memory and output size of the exporter in each of its
# formats on a file of 100,000 reports, next to `wc -l` of the same file, and
# then the same for the HTML page of 3,000 clients with first names of 30,000
# characters, whose names the page keeps until its end. The file is made
# by the questionnaire itself: 200 interviews with varied answers and names,
# whose reports are then repeated 500 times, each copy with its own first
# names, so that all 100,000 reports and clients are distinct (the FHIR
# Bundle holds a copy of a report only once). Needs GNU time (Debian package `time`).
#   bench/export.sh [BUILD_DIR]   (default: build/default)
set -euo pipefail
here=$(realpath "$(dirname "$0")")
build=$(realpath "${1:-$here/../build/default}")
[ -x /usr/bin/time ] || { echo "needs GNU time: apt-get install time" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# The HTML page's date: after every report's date (up to 2029), so that the
# page names none of them on standard error as implausible.
export VORUVEZIRUD_PAGE_DATE=01/01/2030

"$here/make_reports.sh" "$build"
cat reports.txt >/dev/null
echo "$(grep -c 'FIRST NAME:  ' reports.txt) reports, $(($(wc -c <reports.txt) / 1024 / 1024)) MiB, $(wc -l <reports.txt) lines"

# Every format the exporter offers, as its help lists them.
read -r -a formats <<<"$("$build/voruvezirud-export" --help |
  sed -n 's/.*--format TEXT:{\([^}]*\)}.*/\1/p' | tr ',' ' ')"

# Prints a row for the command "$@" on the file $1 (shifted off): its time
# and peak memory, measured with its output thrown away, then the size of its
# output, from a second run.
base=
measure() {
  local what=$1
  shift
  /usr/bin/time -f '%e %M' -o measured "$@" >/dev/null || true
  local bytes
  bytes=$("$@" 2>/dev/null | wc -c)
  read -r seconds kib <measured
  base=${base:-$seconds}
  awk -v what="$what" -v s="$seconds" -v kib="$kib" -v base="$base" -v bytes="$bytes" \
    'BEGIN { printf "%-14s %10s %14.1f %10.1f %16s\n", what, s, kib / 1024, (base > 0 ? s / base : 0), bytes }'
}

printf '%-14s %10s %14s %10s %16s\n' command seconds "peak MiB" "x wc -l" "output bytes"
measure "wc -l" wc -l reports.txt
for what in "${formats[@]}"; do
  measure "$what" "$build/voruvezirud-export" --format "$what" reports.txt
done

# 3,000 clients, one report each, with first names of 30,000 characters.
rm reports.txt
long=$(head -c 30000 /dev/zero | tr '\0' a)
for i in $(seq 3000); do
  {
    printf '01/01/2026\n%s%d\nLast\n01/01/1980\n' "${long:${#i}}" "$i"
    for k in $(seq 11); do echo n; done
  } | "$build/voruvezirud" >/dev/null
done
echo
echo "$(grep -c 'FIRST NAME:  ' etohdsmv.txt) reports with first names of 30,000 characters, $(($(wc -c <etohdsmv.txt) / 1024 / 1024)) MiB"
printf '%-14s %10s %14s %10s %16s\n' command seconds "peak MiB" "x wc -l" "output bytes"
base=
measure "wc -l" wc -l etohdsmv.txt
measure html "$build/voruvezirud-export" --format html etohdsmv.txt
