#!/usr/bin/env bash
# When the report cannot be saved, the run still completes its console
# dialogue, says why on standard error, shows the unsaved report there, ends
# with status 1, and leaves whatever was at the report's name as it was; or,
# where the file refuses to be cut back, says that it now ends with part of
# the report.
#   save_failures.sh LF|CRLF TESTS_DIR -- PROGRAM...
here=$(dirname "$0")
. "$here/lib.sh"
parse_program "$@"
typical=$2/transcripts/typical
prefix="voruvezirud: could not save the report to etohdsmv.txt: "
part_left="voruvezirud: etohdsmv.txt now ends with an incomplete copy of this report: "

# Each returns 0 when the case can run here, or prints why not.
needs_none() { :; }
needs_linux() {
  [ "$line_end" = LF ] && return 0
  echo "skipped under Wine: $1"
  return 1
}
needs_chattr() {
  needs_linux "Wine opens files for writing without O_APPEND, which an append-only file refuses" || return 1
  local probe=$work/probe
  : >"$probe"
  if command -v chattr >/dev/null && chattr +a "$probe" 2>/dev/null; then
    chattr -a "$probe"
    return 0
  fi
  echo "skipped: this file system does not take chattr +a"
  return 1
}
needs_tmpfs() {
  if [ "$(id -u)" -eq 0 ] && mount -t tmpfs -o size=64k voruvezirud-probe "$work/run" 2>/dev/null; then
    umount "$work/run"
    return 0
  fi
  echo "skipped: mounting a tmpfs needs root (or a container that allows it)"
  return 1
}

# name | needs | how the report's name is taken | the system's reason on
# Linux | what the failed save leaves (as it was, or part of the report)
# The size limit (in KiB) leaves room for the console and the error output,
# which are files too, but not for the report after what the file holds; the
# program itself, not the test, ignores the SIGXFSZ that it raises. The
# small tmpfs is filled up before the run, with no report file in it.
cases=(
  "directory|none|mkdir etohdsmv.txt|Is a directory|as it was"
  "dangling path|none|ln -s missing-folder/etohdsmv.txt etohdsmv.txt|No such file or directory|as it was"
  "full device|none|ln -s /dev/full etohdsmv.txt|No space left on device|as it was"
  "file size limit|linux a size limit kills Wine with SIGXFSZ, which a Windows program cannot ignore|head -c 1500 /dev/urandom >etohdsmv.txt; ulimit -f 3|File too large|as it was"
  "full disk, no file before|tmpfs|mount -t tmpfs -o size=64k voruvezirud-test \"\$PWD\" && cd \"\$PWD\" && { head -c 1M /dev/zero >filler; } 2>/dev/null|No space left on device|as it was"
  "append-only file under a size limit|chattr|head -c 1500 /dev/urandom >etohdsmv.txt; chattr +a etohdsmv.txt; ulimit -f 3|File too large|part of the report"
)

for entry in "${cases[@]}"; do
  IFS='|' read -r name needs setup reason leaves <<<"$entry"
  new_workdir
  # shellcheck disable=SC2086
  needs_${needs%% *} "${needs#* }" || continue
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
  report_from=2
  if [ "$leaves" = "part of the report" ]; then
    report_from=3
    second_line=$(sed -n 2p "$work/stderr" | tr -d '\r')
    check "$name: standard error says what the file now ends with" \
      [ "$second_line" = "${part_left}Operation not permitted" ]
  fi
  tail -n +$report_from "$work/stderr" >"$work/stderr-report"
  same_bytes "$name: unsaved report on standard error" "$work/expected-report" "$work/stderr-report"
  ls -la --time-style=+ "$work/run" >"$work/after-listing"
  find "$work/run" -type f -exec cat {} + >"$work/after-bytes" 2>/dev/null
  if [ "$leaves" = "as it was" ]; then
    same_bytes "$name: what stands at the report's name" "$work/before-listing" "$work/after-listing"
    same_bytes "$name: bytes already in the report file" "$work/before-bytes" "$work/after-bytes"
  else
    # What was there, then a start of the report: neither none of it nor all.
    before_size=$(wc -c <"$work/before-bytes")
    added=$(($(wc -c <"$work/after-bytes") - before_size))
    echo "    the file grew by $added bytes"
    check "$name: the file kept what it had" \
      cmp -s -n "$before_size" "$work/before-bytes" "$work/after-bytes"
    check "$name: part of the report was added ($added bytes)" \
      [ "$added" -gt 0 -a "$added" -lt "$(wc -c <"$work/expected-report")" ]
    tail -c +$((before_size + 1)) "$work/after-bytes" >"$work/added"
    check "$name: what was added is the report's start" \
      cmp -s -n "$added" "$work/added" "$work/expected-report"
    chattr -a "$work/run/etohdsmv.txt"
  fi
  mountpoint -q "$work/run" && umount "$work/run"
done
finish
