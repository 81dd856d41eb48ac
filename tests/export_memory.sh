#!/usr/bin/env bash
# The exporter's memory stays within 64 MiB whatever the bytes: a report's
# start followed by a long run of NUL bytes (what a power loss can leave) or
# of any other non-space bytes is named as too long and skipped, and
# reading goes on at the next report; the largest report it carries goes
# through every format within the same bound.
#   export_memory.sh LF|CRLF SANITIZED TESTS_DIR -- EXPORTER...
# SANITIZED is 1 for a build under the sanitizers, whose memory says
# nothing about the program's: the messages are still checked.
here=$(dirname "$0")
. "$here/lib.sh"
parse_program "$@"
sanitized=$2
typical=$3/transcripts/typical
me=voruvezirud-export
limit_kib=$((64 * 1024))
# Enough to show growth with the stretch; Wine, which is not measured here,
# gets less to read.
stretch=$((256 * 1024 * 1024))
measured=1
if [ "$line_end" = CRLF ] || [ "$sanitized" = 1 ]; then
  stretch=$((16 * 1024 * 1024))
  measured=0
fi

new_workdir
with_line_ends "$typical/report" >"$work/report"

# Runs the exporter on $1 with the format $2: status, out, err, peak (KiB).
export_file() {
  (cd "$work/run" && /usr/bin/time -o "$work/time" -f %M "${program[@]}" --format "$2" "$1") \
    >"$work/out" 2>"$work/err-raw"
  status=$?
  tr -d '\r' <"$work/err-raw" >"$work/err"
  peak=$(tail -n 1 "$work/time")
}

# name | the stretch's byte (as tr writes it)
cases=(
  "NUL bytes|\\000"
  "letters|x"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name byte <<<"$entry"
  # A report cut short in its first name by the stretch, then a whole one.
  { printf 'FIRST NAME:  '; head -c "$stretch" /dev/zero | tr '\000' "$byte"; printf '\n'
    cat "$work/report"; } >"$work/run/stretch.txt"
  next_line=$(($(head -c $((13 + stretch + 1)) "$work/run/stretch.txt" | tr -cd '\n' | wc -c) + 1))
  # The reading is the same for every format.
  export_file stretch.txt csv
  echo "--- $name, $((stretch >> 20)) MiB: status $status, peak $peak KiB"
  check "$name: exit status is 1 (got $status)" [ "$status" -eq 1 ]
  printf '%s: stretch.txt: line 1, byte 13: report 1 is too long to export: its first name takes it past 1 MiB\n' \
    "$me" >"$work/expected-err"
  same_bytes "$name: named as too long" "$work/expected-err" "$work/err"
  if [ "$measured" = 1 ]; then
    check "$name: peak within 64 MiB (got $peak KiB)" [ "$peak" -lt "$limit_kib" ]
  fi
  check "$name: the next report is exported, from line $next_line" \
    grep -q "^2,$next_line,$((13 + stretch + 1)),13/12/2026,Anna,Berg," "$work/out"
done

# The longest first name a report with the other words of the typical one
# may carry (its last word, the date of birth, then ends 1 MiB from the
# report's start), of NUL bytes, which every format names as \x00, at four
# times their size: exported whole by the table and the CSV, within the bound;
# FHIR, whose strings hold at most 1 MiB, leaves the named word out and says
# so. 'FIRST NAME:  Anna' is the typical report's first 17 bytes.
birth_end=$(perl -0777 -ne '/Clients Date Of Birth:  \S*/ and print $+[0]' "$work/report")
word=$((1024 * 1024 - 13 - (birth_end - 17)))
{ printf 'FIRST NAME:  '; head -c "$word" /dev/zero; tail -c +18 "$work/report"; } \
  >"$work/run/largest.txt"
printf '%s\n' "voruvezirud-export: largest.txt: line 1, byte 0: report 1: its first name is left out of the FHIR Bundle: it is longer than 1 MB" \
  >"$work/expected-fhir-err"
for format in table fhir csv; do
  export_file largest.txt "$format"
  echo "--- largest report, $format: status $status, peak $peak KiB"
  expected_status=0
  [ "$format" = fhir ] && expected_status=1
  check "largest report as $format: exit status is $expected_status (got $status)" \
    [ "$status" -eq "$expected_status" ] || head -n 3 "$work/err"
  if [ "$format" = fhir ]; then
    same_bytes "largest report as fhir: the word named as left out" "$work/expected-fhir-err" "$work/err"
  fi
  if [ "$measured" = 1 ]; then
    check "largest report as $format: peak within 64 MiB (got $peak KiB)" [ "$peak" -lt "$limit_kib" ]
  fi
done
check "largest report: the CSV holds the word whole, each NUL named" \
  [ "$(perl -ne '$n += () = /\\x00/g; END { print $n + 0 }' "$work/out")" -eq "$word" ]
finish
