#!/usr/bin/env bash
# Times a nightly --send with --state against a full send of the same file:
# the 100,000 reports of bench/make_reports.sh are sent once with a new
# state (a full send), 20 new interviews are appended, and the file is sent
# again with that state (the nightly send) and, for comparison, without it
# (a full send of the grown file). A table export of the grown file stands
# for one read of it. The server is bench/stand_in_server.mjs, which stores
# nothing and answers at once, so the figures are the exporter's own; it
# counts the Bundles and entries of each run. Needs GNU time, curl and
# Node.js.
#   bench/fhir_nightly.sh [BUILD_DIR]   (default: build/default)
set -euo pipefail
here=$(realpath "$(dirname "$0")")
build=$(realpath "${1:-$here/../build/default}")
[ -x /usr/bin/time ] || { echo "needs GNU time: apt-get install time" >&2; exit 2; }
command -v curl >/dev/null || { echo "needs curl" >&2; exit 2; }
# Its start_test_server, whose EXIT trap stops the server and removes work.
. "$here/../tests/lib.sh"
work=$(mktemp -d)
cleanup_dirs+=("$work")
cd "$work"

"$here/make_reports.sh" "$build"
echo "$(grep -c 'FIRST NAME:  ' reports.txt) reports, $(($(wc -c <reports.txt) / 1024 / 1024)) MiB"
# Twenty interviews of the night, of clients new and old.
mkdir night
answers=(y n n)
for i in $(seq 20); do
  printf '14/12/2026\nNight%d\nLast-%d\n01/01/1970\n' "$i" "$((i % 7))"
  for k in $(seq 11); do printf '%s\n' "${answers[$(((i + k) % 3))]}"; done
done >night.input
(cd night && for i in $(seq 20); do
  sed -n "$((15 * i - 14)),$((15 * i))p" ../night.input | "$build/voruvezirud" >/dev/null
done)

export="$build/voruvezirud-export"
# One stand-in server for every run: a state is for the server it was sent to.
start_test_server server.out server.err node "$here/stand_in_server.mjs"
taken() { curl -s "$base" | python3 -c 'import json, sys; t = json.load(sys.stdin); print(t["bundles"], t["entries"])'; }

printf '%-36s %8s %8s %8s %8s %8s %9s\n' run seconds "user s" "sys s" "peak MiB" Bundles entries
# Runs the exporter; prints the run's figures and the Bundles and entries
# that the server took.
measure() {
  local what=$1 before after
  shift
  before=$(taken)
  /usr/bin/time -f '%e %U %S %M' -o measured "$export" "$@" >/dev/null 2>run.err || true
  after=$(taken)
  read -r seconds user system kib <measured
  printf '%-36s %8s %8s %8s %8.1f %8s %9s\n' "$what" "$seconds" "$user" "$system" \
    "$(awk -v k="$kib" 'BEGIN { print k / 1024 }')" \
    $(awk -v b="$before" -v a="$after" 'BEGIN { split(b, x); split(a, y); print y[1] - x[1], y[2] - x[2] }')
  grep -E 'sending|: sent [0-9]+ Bundle' run.err | sed 's/^/    /' || true
}
measure "full send, new state" --format fhir --send "$base" --state reports.state reports.txt
cat night/etohdsmv.txt >>reports.txt
measure "one read (table to /dev/null)" reports.txt
measure "nightly send of 20, with the state" --format fhir --send "$base" --state reports.state reports.txt
measure "full send of the grown file" --format fhir --send "$base" reports.txt
