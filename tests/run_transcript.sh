#!/usr/bin/env bash
# Runs the program on one transcript's input in a fresh folder and compares
# its console output, standard error and report file with the expected ones,
# byte for byte, and its exit status with the expected one.
#   run_transcript.sh LF|CRLF TRANSCRIPT_DIR -- PROGRAM...
# The folder holds "input" (absent: standard input is closed), "console",
# "report" (absent: the run saves no report and leaves no file), and
# optionally "report.before", a report file already there,
# "status", the exit status (absent: 0), and "stderr", what standard error
# gets (absent: nothing).
here=$(dirname "$0")
. "$here/lib.sh"
parse_program "$@"
case_dir=$2

new_workdir
run_dir=$work/run
with_line_ends "$case_dir/console" >"$work/expected-console"
: >"$work/expected-stderr"
[ -f "$case_dir/stderr" ] && with_line_ends "$case_dir/stderr" >"$work/expected-stderr"
expected_status=0
[ -f "$case_dir/status" ] && expected_status=$(cat "$case_dir/status")
: >"$work/expected-report"
if [ -f "$case_dir/report.before" ]; then
  with_line_ends "$case_dir/report.before" >"$run_dir/etohdsmv.txt"
  cat "$run_dir/etohdsmv.txt" >>"$work/expected-report"
fi
[ -f "$case_dir/report" ] && with_line_ends "$case_dir/report" >>"$work/expected-report"

if [ -f "$case_dir/input" ]; then
  (cd "$run_dir" && "${program[@]}" <"$case_dir/input" >"$work/console" 2>"$work/stderr")
else
  (cd "$run_dir" && "${program[@]}" <&- >"$work/console" 2>"$work/stderr")
fi
status=$?

check "exit status is $expected_status (got $status)" [ "$status" -eq "$expected_status" ]
same_bytes "standard error" "$work/expected-stderr" "$work/stderr"
same_bytes console "$work/expected-console" "$work/console"
if [ ! -f "$case_dir/report" ] && [ ! -f "$case_dir/report.before" ]; then
  check "no report file is made" [ ! -e "$run_dir/etohdsmv.txt" ]
elif check "report file exists" [ -f "$run_dir/etohdsmv.txt" ]; then
  same_bytes report "$work/expected-report" "$run_dir/etohdsmv.txt"
fi
finish
