#!/usr/bin/env bash
# Times the exporter's --send of a file of 100,000 reports to a stand-in
# server on 127.0.0.1 (bench/stand_in_server.mjs, which stores nothing and
# answers at once), next to writing the same split Bundles to files and to
# writing the one Bundle. The file is the one bench/export.sh makes. Prints
# each run's elapsed and CPU seconds and peak memory, and the ratios that
# matter: --send's CPU to --output-dir's, and --output-dir's time to the one
# Bundle's. Needs GNU time (Debian package `time`) and Node.js.
#   bench/fhir_send.sh [BUILD_DIR]   (default: build/default)
set -euo pipefail
here=$(realpath "$(dirname "$0")")
build=$(realpath "${1:-$here/../build/default}")
[ -x /usr/bin/time ] || { echo "needs GNU time: apt-get install time" >&2; exit 2; }
# Its start_test_server, whose EXIT trap stops the server and removes work.
. "$here/../tests/lib.sh"
work=$(mktemp -d)
cleanup_dirs+=("$work")
cd "$work"

"$here/make_reports.sh" "$build"
echo "$(grep -c 'FIRST NAME:  ' reports.txt) reports, $(($(wc -c <reports.txt) / 1024 / 1024)) MiB"

start_test_server server.out server.err node "$here/stand_in_server.mjs"

export="$build/voruvezirud-export"
printf '%-18s %9s %9s %9s %9s\n' run seconds "user s" "system s" "peak MiB"
# Runs the exporter; sets NAME_seconds and NAME_cpu (user and system).
measure() {
  local name=$1 what=$2
  shift 2
  rm -rf bundles one.json
  /usr/bin/time -f '%e %U %S %M' -o measured "$@" >/dev/null 2>run.err || true
  read -r seconds user system kib <measured
  printf '%-18s %9s %9s %9s %9.1f\n' "$what" "$seconds" "$user" "$system" \
    "$(awk -v k="$kib" 'BEGIN { print k / 1024 }')"
  printf -v "${name}_seconds" '%s' "$seconds"
  printf -v "${name}_cpu" '%s' "$(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }')"
  tail -n 1 run.err
}
measure one "one Bundle" "$export" --format fhir --output one.json reports.txt
measure files "split into files" "$export" --format fhir --output-dir bundles reports.txt
measure sent "sent" "$export" --format fhir --send "$base" reports.txt
kill "$server_pid"
wait "$server_pid" 2>/dev/null || true
echo "the stand-in server took $(cat server.err)"
awk -v send="$sent_cpu" -v files="$files_cpu" -v split_seconds="$files_seconds" \
    -v one="$one_seconds" -v onecpu="$one_cpu" 'BEGIN {
  printf "CPU of --send / CPU of --output-dir: %.2f (at most 2)\n", send / files
  printf "--output-dir / the one Bundle: %.2f in time, %.2f in CPU (at most 1.20)\n", split_seconds / one, files / onecpu
}'
