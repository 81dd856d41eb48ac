#!/usr/bin/env bash
# A save that fails on a report file it has just created removes the file
# again only if no one else has it open. Another run that opened the name
# meanwhile to save its own report must find that report at the name once
# all are done: on Windows a removal still pending would refuse its open,
# and under Wine its report would go with the removed file.
#   failed_save_shared_file.sh LF|CRLF TESTS_DIR LOCK_HOLDER -- PROGRAM...
# Exits with 77 (skipped) where no small file system can be mounted.
here=$(dirname "$0")
. "$here/lib.sh"
parse_program "$@"
typical=$2/transcripts/typical
holder=("${program[@]:0:${#program[@]}-1}" "$3")

if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: mounting a tmpfs needs root"
  exit 77
fi

# The first run's last name alone is larger than the file system: its save
# creates the file, fills the disk, fails and is cut back to nothing.
new_workdir
inputs=$work
{ head -n 2 "$typical/input"; head -c $((16 << 20)) /dev/zero | tr '\0' L; printf '\n'
  tail -n +4 "$typical/input"; } >"$inputs/input-big"

# The holder must open the file while the failed save writes to it, a
# matter of milliseconds; on a machine too busy for that, the case is tried
# again.
for attempt in 1 2 3; do
  new_workdir
  run=$work/run
  if ! mount -t tmpfs -o size=8m voruvezirud-test "$run" 2>/dev/null; then
    echo "skipped: this container does not allow mounting a tmpfs"
    exit 77
  fi
  mkfifo "$work/hold"
  (cd "$run" && exec "${holder[@]}" --open etohdsmv.txt <"$work/hold" >"$work/holder-out") &
  holder_pid=$!
  exec 4>"$work/hold"
  while ! grep -q looking "$work/holder-out" 2>/dev/null; do
    kill -0 "$holder_pid" 2>/dev/null || { echo "FAIL: the holder did not start"; exit 1; }
    sleep 0.05
  done

  (cd "$run" && exec "${program[@]}" <"$inputs/input-big" >/dev/null 2>"$work/stderr-big")
  status=$?
  echo "--- failed save: status $status, $(head -n 1 "$work/stderr-big" | tr -d '\r' | cut -c 1-100)"
  grep -q opened "$work/holder-out" && break
  echo "    the holder did not have the file open in time (attempt $attempt)"
  kill "$holder_pid"
  exec 4>&-
  wait "$holder_pid"
  umount "$run"
done
check "the holder had the file open while the save failed" grep -q opened "$work/holder-out"
check "failed save: exit status is 1 (got $status)" [ "$status" -eq 1 ]
first_line=$(head -n 1 "$work/stderr-big" | tr -d '\r')
check "failed save: the reason on standard error" \
  [ "${first_line#voruvezirud: could not save the report to etohdsmv.txt: }" != "$first_line" ]

(cd "$run" && exec "${program[@]}" <"$typical/input" >/dev/null 2>"$work/stderr")
status=$?
echo "--- the other run's save: status $status"
check "the other run's save: exit status is 0 (got $status)" [ "$status" -eq 0 ]
exec 4>&-
wait "$holder_pid"

with_line_ends "$typical/report" >"$work/expected"
if check "a report file stands at the name" [ -f "$run/etohdsmv.txt" ]; then
  same_bytes "the file at the name holds the other run's report" "$work/expected" "$run/etohdsmv.txt"
fi
finish
