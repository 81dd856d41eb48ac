#!/usr/bin/env bash
# Runs the program on one transcript's input in a fresh folder and compares
# its console output and its report file with the expected ones, byte for byte.
#   run_transcript.sh LF|CRLF TRANSCRIPT_DIR -- PROGRAM...
# The folder holds "input" (absent: standard input is closed), "console",
# "report", and optionally "report.before", a report file already there.
here=$(dirname "$0")
. "$here/lib.sh"
parse_program "$@"
case_dir=$2

new_workdir
run_dir=$work/run
with_line_ends "$case_dir/console" >"$work/expected-console"
: >"$work/expected-report"
if [ -f "$case_dir/report.before" ]; then
  with_line_ends "$case_dir/report.before" >"$run_dir/etohdsmv.txt"
  cat "$run_dir/etohdsmv.txt" >>"$work/expected-report"
fi
with_line_ends "$case_dir/report" >>"$work/expected-report"

if [ -f "$case_dir/input" ]; then
  (cd "$run_dir" && "${program[@]}" <"$case_dir/input" >"$work/console" 2>"$work/stderr")
else
  (cd "$run_dir" && "${program[@]}" <&- >"$work/console" 2>"$work/stderr")
fi
status=$?

check "exit status is 0 (got $status)" [ "$status" -eq 0 ]
check "nothing on standard error" [ ! -s "$work/stderr" ] || cat -A "$work/stderr" | head -n 20
same_bytes console "$work/expected-console" "$work/console"
if check "report file exists" [ -f "$run_dir/etohdsmv.txt" ]; then
  same_bytes report "$work/expected-report" "$run_dir/etohdsmv.txt"
fi
finish
