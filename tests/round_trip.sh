#!/usr/bin/env bash
# Random interviews go through the questionnaire into one report file; the
# exporter reads them back, and every field of its CSV and FHIR output must be
# what the questionnaire was given.
#   round_trip.sh LF|CRLF TESTS_DIR COUNT -- QUESTIONNAIRE... -- EXPORTER...
here=$(dirname "$0")
. "$here/lib.sh"
line_end=$1
count=$3
shift 3
[ "${1-}" = "--" ] && shift
questionnaire=()
while [ "$#" -gt 0 ] && [ "$1" != "--" ]; do questionnaire+=("$1"); shift; done
shift
exporter=("$@")
python=$(command -v python3)

new_workdir
"$python" "$here/round_trip.py" make "$count" "$RANDOM" "$work" || exit 1
cd "$work/run" || exit 1
for input in "$work"/input-*; do
  "${questionnaire[@]}" <"$input" >/dev/null 2>"$work/stderr"
  status=$?
  check "questionnaire on $(basename "$input") ends with status 0 (got $status)" [ "$status" -eq 0 ] ||
    cat "$work/stderr"
done

"${exporter[@]}" --encoding UTF-8 --format csv --output "$work/export.csv" etohdsmv.txt 2>"$work/stderr"
status=$?
check "CSV export ends with status 0 (got $status)" [ "$status" -eq 0 ] || cat "$work/stderr"
check "CSV fields" "$python" "$here/round_trip.py" csv "$work/expected.json" etohdsmv.txt "$work/export.csv"

"${exporter[@]}" --encoding UTF-8 --format fhir --output "$work/export.json" etohdsmv.txt 2>"$work/stderr"
status=$?
check "FHIR export ends with status 0 (got $status)" [ "$status" -eq 0 ] || cat "$work/stderr"
check "FHIR fields" "$python" "$here/round_trip.py" fhir "$work/expected.json" "$work/export.json"
finish
