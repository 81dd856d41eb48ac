#!/usr/bin/env bash
# The exporter holds the report file's lock only while it notes the file's
# length: an export stalled by a consumer that does not read costs no
# interview its save, and reads only what the file held when it began; a
# file cut shorter meanwhile is named. A save that holds the lock when an
# export starts is waited for, with a notice. The 30-second limit, and the
# saves that keep the file moving past it, are tested on a clock of the
# tests' own, with the real limit and message, in
# tests/locked_file_test.cpp and tests/unit/lock_wait_test.cpp.
#   export_lock.sh LF|CRLF TESTS_DIR QUESTIONNAIRE LOCK_HOLDER -- EXPORTER...
# The questionnaire and LOCK_HOLDER run behind the exporter's emulator.
here=$(dirname "$0")
. "$here/lib.sh"
parse_program "$@"
typical=$2/transcripts/typical
emulator=("${program[@]:0:${#program[@]}-1}")
questionnaire=("${emulator[@]}" "$3")
holder=("${emulator[@]}" "$4")
me=voruvezirud-export
waiting="$me: waiting for a save to etohdsmv.txt to finish"
# What "at once" allows: a Wine process alone takes a while to start.
at_once_ms=5000
[ "$line_end" = CRLF ] && at_once_ms=10000

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# Starts an export in the background in the folder $1/run, writing its
# output, standard error and "status end-time" beside it.
start_export() {
  (
    cd "$1/run" || exit
    "${program[@]}" "${@:2}" >"$1/out" 2>"$1/err-raw"
    echo "$? $(now_ms)" >"$1/ended"
  ) 4>&- &
  export_pid=$!
}

# Waits until the file $1 is not empty, or 20 s are up (Wine may be slow to
# start a program).
await_file() {
  local tries
  for ((tries = 0; tries < 400; tries++)); do
    [ -s "$1" ] && return 0
    sleep 0.05
  done
  return 1
}

# An export whose consumer stops reading: started in the folder $1/run, as
# CSV into a pipe that takes one read of 100 bytes and then waits for a
# line on the fifo $1/go. "$pipeline" is the whole pipeline.
start_stalled_export() {
  mkfifo "$1/go"
  {
    (cd "$1/run" && "${program[@]}" --format csv 2>"$1/err-raw"
     echo "$?" >"$1/export-status")
  } | {
    dd bs=100 count=1 status=none >"$1/first"
    read -r _ <"$1/go"
    cat >"$1/rest"
  } &
  pipeline=$!
  # The exporter is then blocked on the full pipe.
  await_file "$1/first" && sleep 1
}

# A file of 2000 reports, whose CSV is far more than a pipe holds.
new_workdir
with_line_ends "$typical/report" >"$work/one"
many=$work/many
perl -0777 -ne 'print $_ x 2000' "$work/one" >"$many"

# Interviews finish while an export is stalled: each saves at once, and the
# export holds the reports the file had when it began, no more.
new_workdir
stalled=$work
cp "$many" "$stalled/run/etohdsmv.txt"
(cd "$stalled/run" && "${program[@]}" --format csv) >"$stalled/expected-csv" 2>/dev/null
start_stalled_export "$stalled"
for round in 1 2; do
  start=$(now_ms)
  (cd "$stalled/run" && "${questionnaire[@]}" <"$typical/input" >/dev/null 2>"$stalled/save-err")
  status=$?
  took=$(($(now_ms) - start))
  echo "--- interview $round during a stalled export: status $status, took $took ms"
  check "stalled export: interview $round exits 0 (got $status)" [ "$status" -eq 0 ] ||
    head -n 2 "$stalled/save-err"
  check "stalled export: interview $round saves at once (took $took ms)" [ "$took" -lt "$at_once_ms" ]
done
echo go >"$stalled/go"
wait "$pipeline"
read -r status <"$stalled/export-status"
check "stalled export: exit status is 0 (got $status)" [ "$status" -eq 0 ]
check "stalled export: nothing on standard error" [ ! -s "$stalled/err-raw" ]
cat "$stalled/first" "$stalled/rest" >"$stalled/csv"
same_bytes "stalled export: the reports the file had when it began" "$stalled/expected-csv" "$stalled/csv"
(cd "$stalled/run" && "${program[@]}" --format csv) >"$stalled/after" 2>/dev/null
status=$?
check "stalled export: the next export has both new reports whole (status $status)" \
  [ "$status" -eq 0 -a "$(wc -l <"$stalled/after")" -eq 2003 ]

# A file cut shorter while it is read is named as such.
new_workdir
short=$work
cp "$many" "$short/run/etohdsmv.txt"
length=$(wc -c <"$short/run/etohdsmv.txt")
start_stalled_export "$short"
truncate -s 100000 "$short/run/etohdsmv.txt"
echo go >"$short/go"
wait "$pipeline"
read -r status <"$short/export-status"
tr -d '\r' <"$short/err-raw" >"$short/err"
check "a file cut shorter: exit status is 1 (got $status)" [ "$status" -eq 1 ]
check "a file cut shorter: named" \
  grep -qx "$me: etohdsmv.txt: the file got shorter while it was read: it was $length bytes long, and ended at byte [0-9]*" "$short/err" ||
  cat "$short/err"

# A save holds the lock when the export starts and lets go a second after
# the notice: the export then reads the file as usual.
new_workdir
let_go=$work
with_line_ends "$typical/report" >"$let_go/run/etohdsmv.txt"
(cd "$let_go/run" && "${program[@]}" --format csv) >"$let_go/expected-out" 2>/dev/null
hold_lock "$let_go/run" etohdsmv.txt || exit 1
start_export "$let_go" --format csv
await_file "$let_go/err-raw"
sleep 1
exec 4>&-
wait "$export_pid"
wait "$holder_pid"
read -r status _ <"$let_go/ended"
tr -d '\r' <"$let_go/err-raw" >"$let_go/err"
check "lock let go: exit status is 0 (got $status)" [ "$status" -eq 0 ]
printf '%s\n' "$waiting" >"$let_go/expected-err"
same_bytes "lock let go: standard error" "$let_go/expected-err" "$let_go/err"
same_bytes "lock let go: the reports" "$let_go/expected-out" "$let_go/out"

finish
