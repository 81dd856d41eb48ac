#!/usr/bin/env bash
# When the report cannot be saved, the run still completes its console
# dialogue, says why on standard error, shows the unsaved report there, ends
# with status 1, and leaves whatever was at the report's name as it was.
#   save_failures.sh LF|CRLF TESTS_DIR -- PROGRAM...
here=$(dirname "$0")
. "$here/lib.sh"
parse_program "$@"
typical=$2/transcripts/typical
prefix="voruvezirud: could not save the report to etohdsmv.txt: "

# name | how the report's name is taken | the system's reason on Linux
# The size limit (in KiB) leaves room for the console and the error output,
# which are files too, but not for the report after what the file holds.
cases=(
  "directory|mkdir etohdsmv.txt|Is a directory"
  "dangling path|ln -s missing-folder/etohdsmv.txt etohdsmv.txt|No such file or directory"
  "full disk|ln -s /dev/full etohdsmv.txt|No space left on device"
  "file size limit|head -c 1500 /dev/urandom >etohdsmv.txt; ulimit -f 3; trap '' XFSZ|File too large"
)

for entry in "${cases[@]}"; do
  IFS='|' read -r name setup reason <<<"$entry"
  new_workdir
  with_line_ends "$typical/console" >"$work/expected-console"
  { with_line_ends "$typical/report"; printf '\n' | with_line_ends /dev/stdin; } \
    >"$work/expected-report"

  # The setup runs in the same shell as the program, so that a limit it sets
  # holds for the program alone.
  (
    cd "$work/run" || exit 99
    eval "$setup"
    ls -la --time-style=+ . >"$work/before-listing"
    find . -type f -exec cat {} + >"$work/before-bytes" 2>/dev/null
    exec "${program[@]}" <"$typical/input" >"$work/console" 2>"$work/stderr"
  )
  status=$?
  echo "--- $name: status $status, $(head -n 1 "$work/stderr" | tr -d '\r')"

  check "$name: exit status is 1 (got $status)" [ "$status" -eq 1 ]
  same_bytes "$name: console" "$work/expected-console" "$work/console"
  first_line=$(head -n 1 "$work/stderr" | tr -d '\r')
  if [ "$line_end" = LF ]; then
    check "$name: reason on standard error" [ "$first_line" = "$prefix$reason" ]
  else
    check "$name: reason on standard error" \
      [ "${first_line#"$prefix"}" != "$first_line" ] && [ -n "${first_line#"$prefix"}" ]
  fi
  tail -n +2 "$work/stderr" >"$work/stderr-report"
  same_bytes "$name: unsaved report on standard error" "$work/expected-report" "$work/stderr-report"
  ls -la --time-style=+ "$work/run" >"$work/after-listing"
  find "$work/run" -type f -exec cat {} + >"$work/after-bytes" 2>/dev/null
  same_bytes "$name: what stands at the report's name" "$work/before-listing" "$work/after-listing"
  same_bytes "$name: bytes already in the report file" "$work/before-bytes" "$work/after-bytes"
done
finish
