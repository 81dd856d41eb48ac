#!/usr/bin/env bash
# Times the split of bench/make_reports.sh's 100,000 reports into Bundle
# files (--output-dir) against the one Bundle (--output one.json), on the
# disk that holds WORK_DIR: the split's cost is the disk's, so tmpfs would
# hide it. Runs each three times, alternating, and prints the runs, the
# medians and their ratio. Needs GNU time (Debian package `time`).
#   bench/output_dir.sh [BUILD_DIR] [WORK_DIR]
#   (defaults: build/default, a new folder inside BUILD_DIR)
set -euo pipefail
here=$(realpath "$(dirname "$0")")
build=$(realpath "${1:-$here/../build/default}")
[ -x /usr/bin/time ] || { echo "needs GNU time: apt-get install time" >&2; exit 2; }
work=$(mktemp -d "${2:-$build}/output_dir.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
echo "file system: $(df -T . | awk 'NR == 2 { print $2 " (" $1 ") at " $7 }')"
"$here/make_reports.sh" "$build"
echo "$(grep -c 'FIRST NAME:  ' reports.txt) reports, $(($(wc -c <reports.txt) / 1024 / 1024)) MiB"

export="$build/voruvezirud-export"
printf '%-10s %9s %9s %9s %9s\n' run seconds "user s" "system s" "peak MiB"
# Runs the exporter once, from a cold start of its output, and appends the
# elapsed seconds to the file named by the first argument.
measure() {
  local times=$1 what=$2
  shift 2
  rm -rf bundles one.json
  sync
  /usr/bin/time -f '%e %U %S %M' -o measured "$@" >/dev/null 2>run.err ||
    { cat run.err >&2; exit 1; }
  read -r seconds user system kib <measured
  printf '%-10s %9s %9s %9s %9.1f\n' "$what" "$seconds" "$user" "$system" \
    "$(awk -v k="$kib" 'BEGIN { print k / 1024 }')"
  echo "$seconds" >>"$times"
}
for round in 1 2 3; do
  measure one.times "one" "$export" --format fhir --output one.json reports.txt
  measure split.times "split" "$export" --format fhir --output-dir bundles reports.txt
done
tail -n 1 run.err
median() { sort -n "$1" | sed -n 2p; }
awk -v files="$(median split.times)" -v one="$(median one.times)" 'BEGIN {
  printf "medians: one Bundle %.2f s, split %.2f s: the split takes %.2f times the one Bundle'"'"'s time\n", one, files, files / one
}'
