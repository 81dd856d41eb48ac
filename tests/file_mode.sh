#!/usr/bin/env bash
# The report file holds names and diagnoses: a run that creates it leaves it
# to its owner alone (0600, whatever the umask allows beyond that), and a
# run that finds it keeps the mode it has, such as a group's 0660.
#   file_mode.sh LF|CRLF TESTS_DIR -- PROGRAM...
here=$(dirname "$0")
. "$here/lib.sh"
parse_program "$@"
typical=$2/transcripts/typical

if [ "$line_end" = CRLF ]; then
  echo "skipped under Wine: a Windows program's new file takes its folder's permissions"
  finish
  exit 0
fi

# name | mode of the file before the run (none: no file) | umask | mode after
cases=(
  "new file|none|022|600"
  "new file under a umask that takes the owner's write|none|277|600"
  "group's file|660|022|660"
  "readable by all|644|022|644"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name before mask after <<<"$entry"
  new_workdir
  if [ "$before" != none ]; then
    printf 'an earlier report\n' >"$work/run/etohdsmv.txt"
    chmod "$before" "$work/run/etohdsmv.txt"
  fi
  (cd "$work/run" && umask "$mask" && exec "${program[@]}" <"$typical/input" >/dev/null 2>&1)
  status=$?
  check "$name: exit status is 0 (got $status)" [ "$status" -eq 0 ]
  mode=$(stat -c %a "$work/run/etohdsmv.txt")
  check "$name: mode $after under umask $mask (got $mode)" [ "$mode" = "$after" ]
  # The next run, under the same umask, appends its report.
  (cd "$work/run" && umask "$mask" && exec "${program[@]}" <"$typical/input" >/dev/null 2>"$work/err")
  status=$?
  check "$name: the next run saves too (got $status)" [ "$status" -eq 0 ] || cat "$work/err"
done
finish
