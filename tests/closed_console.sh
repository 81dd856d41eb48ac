#!/usr/bin/env bash
# When whoever reads the console goes away early, the run goes on to the end
# and its report is saved.
#   closed_console.sh LF|CRLF TESTS_DIR -- PROGRAM...
here=$(dirname "$0")
. "$here/lib.sh"
parse_program "$@"
typical=$2/transcripts/typical

new_workdir
cd "$work/run" || exit 1
# The answers come only after the reader has taken the first line and left.
{ sleep 0.5; cat "$typical/input"; } |
  "${program[@]}" 2>"$work/stderr" |
  head -n 1 >"$work/first-line"
statuses=("${PIPESTATUS[@]}")

check "exit status is 0 (got ${statuses[1]})" [ "${statuses[1]}" -eq 0 ]
printf 'The following questions  derive from the DSM V \n' >"$work/banner"
with_line_ends "$work/banner" >"$work/expected-first-line"
same_bytes "first line read" "$work/expected-first-line" "$work/first-line"
with_line_ends "$typical/report" >"$work/expected-report"
if check "report file exists" [ -f etohdsmv.txt ]; then
  same_bytes report "$work/expected-report" etohdsmv.txt
fi
finish
