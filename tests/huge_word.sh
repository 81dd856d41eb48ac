#!/usr/bin/env bash
# A 64 MiB first name of arbitrary bytes comes out in the report byte for byte.
#   huge_word.sh LF|CRLF TESTS_DIR -- PROGRAM...
here=$(dirname "$0")
. "$here/lib.sh"
parse_program "$@"
typical=$2/transcripts/typical

new_workdir
# Anything but whitespace; and not Ctrl-Z, which ends input in a Windows
# text-mode stream.
head -c $((72 * 1024 * 1024)) /dev/urandom | LC_ALL=C tr -d ' \t\n\v\f\r\032' |
  head -c $((64 * 1024 * 1024)) >"$work/word"
check "word is 64 MiB" [ "$(wc -c <"$work/word")" -eq $((64 * 1024 * 1024)) ]
# The typical run with its first name (line 2) replaced by the word.
{ head -n 1 "$typical/input"; cat "$work/word"; printf '\n'; tail -n +3 "$typical/input"; } \
  >"$work/input"
# Its report is the typical one with the word in place of "Anna".
{ printf 'FIRST NAME:  '; cat "$work/word"; tail -c +18 "$typical/report"; } >"$work/report"
with_line_ends "$work/report" >"$work/expected-report"
with_line_ends "$typical/console" >"$work/expected-console"

(cd "$work/run" && "${program[@]}" <"$work/input" >"$work/console" 2>"$work/stderr")
status=$?
check "exit status is 0 (got $status)" [ "$status" -eq 0 ]
same_bytes console "$work/expected-console" "$work/console"
same_bytes report "$work/expected-report" "$work/run/etohdsmv.txt"
finish
