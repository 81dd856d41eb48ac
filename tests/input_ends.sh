#!/usr/bin/env bash
# Input that ends after each of the fifteen reads (four words, eleven
# answers): the run still saves its report, with "-" for every answer it did
# not get, but says on standard error how many criteria went unanswered and
# ends with status 2. Only input that supplies the last answer ends with 0,
# whether or not a line break follows it. Input that ends before the first
# word saves nothing, and says so, with status 2.
#   input_ends.sh LF|CRLF TESTS_DIR -- PROGRAM...
here=$(dirname "$0")
. "$here/lib.sh"
parse_program "$@"
typical=$2/transcripts/typical

# reads supplied | how the last one ends
cases=()
for ((reads = 0; reads <= 15; reads++)); do cases+=("$reads|line break"); done
cases+=("4|end of input" "14|end of input" "15|end of input")

for entry in "${cases[@]}"; do
  IFS='|' read -r reads ending <<<"$entry"
  new_workdir
  head -n "$reads" "$typical/input" >"$work/input"
  [ "$ending" = "end of input" ] && printf '%s' "$(cat "$work/input")" >"$work/input"
  answered=$((reads > 4 ? reads - 4 : 0))
  unanswered=$((11 - answered))
  : >"$work/expected-stderr-lf"
  expected_status=0
  if [ "$reads" -eq 0 ]; then
    expected_status=2
    printf 'voruvezirud: the input ended before anything was typed: no report was saved\n' \
      >"$work/expected-stderr-lf"
  elif [ "$unanswered" -gt 0 ]; then
    expected_status=2
    printf 'voruvezirud: the interview is incomplete: the input ended with %d of the 11 criteria unanswered\n' \
      "$unanswered" >"$work/expected-stderr-lf"
  fi
  with_line_ends "$work/expected-stderr-lf" >"$work/expected-stderr"

  (cd "$work/run" && "${program[@]}" <"$work/input" >/dev/null 2>"$work/stderr")
  status=$?
  what="$reads reads, then $ending"
  check "$what: exit status is $expected_status (got $status)" [ "$status" -eq "$expected_status" ]
  same_bytes "$what: standard error" "$work/expected-stderr" "$work/stderr"
  if [ "$reads" -eq 0 ]; then
    check "$what: no report saved" [ ! -e "$work/run/etohdsmv.txt" ]
  elif check "$what: report saved" [ -f "$work/run/etohdsmv.txt" ]; then
    dashes=$(grep -a -c -E 'Answer:[[:space:]]*-' "$work/run/etohdsmv.txt")
    check "$what: $unanswered answers shown as - (got $dashes)" [ "$dashes" -eq "$unanswered" ]
  fi
done
finish
