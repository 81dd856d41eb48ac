#!/usr/bin/env bash
# A run whose save finds the report file locked by another says so on
# standard error and waits: it saves once the lock is let go; it follows the
# name when the file is moved or removed meanwhile, so its report never goes
# into the moved-away file; it waits on for longer than 30 seconds while the
# file keeps changing, as it does when saves follow one another; and it
# gives up after 30 seconds of a lock that is never let go, with status 1,
# the reason, the report on standard error and the file as it was.
#   save_lock_wait.sh LF|CRLF TESTS_DIR LOCK_HOLDER -- PROGRAM...
# LOCK_HOLDER is the built lock_holder, run behind the program's emulator.
here=$(dirname "$0")
. "$here/lib.sh"
parse_program "$@"
typical=$2/transcripts/typical
holder=("${program[@]:0:${#program[@]}-1}" "$3")
limit=30
waiting="voruvezirud: waiting for another save to etohdsmv.txt to finish"

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# Starts the program in the background in $1 on the typical input, without
# the holders' descriptors; "$run_pid" is the run, which writes its status
# and the time it ended to "ended" beside $1.
start_run() {
  (
    cd "$1" || exit
    "${program[@]}" <"$typical/input" >/dev/null 2>"$1/../stderr" &
    echo "$!" >"$1/../pid"
    wait "$!"
    echo "$? $(now_ms)" >"$1/../ended"
  ) 4>&- 5>&- 6>&- &
  run_pid=$!
}

# Returns once the run has said that it waits, has ended, or 3 s are up.
await_notice() {
  local tries
  for ((tries = 0; tries < 60; tries++)); do
    grep -q waiting "$1/../stderr" 2>/dev/null && return
    kill -0 "$run_pid" 2>/dev/null || return
    sleep 0.05
  done
}

# Waits for the run started in the folder $1/run until the time $2 (in ms);
# ends it if it is still there then, so that a run that waits for ever
# fails the checks instead of hanging the suite.
await_end() {
  while [ ! -s "$1/ended" ] && [ "$(now_ms)" -lt "$2" ]; do sleep 0.1; done
  [ -s "$1/ended" ] || kill "$(cat "$1/pid")"
  wait "$run_pid"
}


# The lock that is never let go runs alongside the other cases, which take a
# few seconds each, so that the whole script takes the 30 seconds once.
new_workdir
stuck=$work
printf 'an earlier report\n' >"$stuck/before"
with_line_ends "$stuck/before" >"$stuck/run/etohdsmv.txt"
{ printf '%s\nvoruvezirud: could not save the report to etohdsmv.txt: ' "$waiting"
  printf 'the file stayed locked by another save for %d seconds\n' "$limit"
  cat "$typical/report"; printf '\n'; } >"$stuck/expected-stderr-lf"
with_line_ends "$stuck/expected-stderr-lf" >"$stuck/expected-stderr"
cp "$stuck/run/etohdsmv.txt" "$stuck/expected-file"
hold_lock "$stuck/run" etohdsmv.txt || exit 1
stuck_holder=$holder_pid
exec 5>&4 4>&-
stuck_start=$(now_ms)
start_run "$stuck/run"
stuck_pid=$run_pid

# Saves that follow one another keep the lock taken for longer than the
# limit, but the file grows with each: the holder appends a line every 9
# seconds and lets go after 36.
new_workdir
moving=$work
printf 'an earlier report\n' >"$moving/before"
with_line_ends "$moving/before" >"$moving/run/etohdsmv.txt"
cp "$moving/run/etohdsmv.txt" "$moving/expected-file"
hold_lock "$moving/run" etohdsmv.txt || exit 1
moving_holder=$holder_pid
exec 6>&4 4>&-
moving_start=$(now_ms)
start_run "$moving/run"
moving_pid=$run_pid
(for n in 1 2 3; do sleep 9; printf 'another save %d\n' "$n"; done; sleep 9) >&6 5>&- &
feeder=$!
exec 6>&-
for n in 1 2 3; do printf 'another save %d\n' "$n"; done >>"$moving/expected-file"
with_line_ends "$typical/report" >>"$moving/expected-file"

# name | what happens to the file while the run waits | what the run's report
# is appended to (the earlier report or nothing)
cases=(
  "let go after a second|:|earlier report"
  "moved away|mkdir archive && mv etohdsmv.txt archive/etohdsmv-2026-11.txt|nothing"
  "removed|rm etohdsmv.txt|nothing"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name meanwhile appended_to <<<"$entry"
  new_workdir
  run=$work/run
  printf 'an earlier report\n' >"$work/before"
  with_line_ends "$work/before" >"$run/etohdsmv.txt"
  cp "$run/etohdsmv.txt" "$work/earlier"
  hold_lock "$run" etohdsmv.txt || exit 1
  start=$(now_ms)
  start_run "$run"
  await_notice "$run"
  noticed=$(($(now_ms) - start))
  (cd "$run" && eval "$meanwhile")
  sleep 1
  exec 4>&-
  await_end "$work" $((start + 10000))
  wait "$holder_pid"
  read -r status ended <"$work/ended"
  echo "--- $name: status $status, notice after $noticed ms, ended after $((ended - start)) ms"

  check "$name: exit status is 0 (got $status)" [ "$status" -eq 0 ]
  printf '%s\n' "$waiting" | with_line_ends /dev/stdin >"$work/expected-stderr"
  same_bytes "$name: standard error" "$work/expected-stderr" "$work/stderr"
  : >"$work/expected-file"
  [ "$appended_to" = "earlier report" ] && cat "$work/earlier" >>"$work/expected-file"
  with_line_ends "$typical/report" >>"$work/expected-file"
  same_bytes "$name: file at the name" "$work/expected-file" "$run/etohdsmv.txt"
  if [ -d "$run/archive" ]; then
    same_bytes "$name: the moved file" "$work/earlier" "$run/archive/etohdsmv-2026-11.txt"
  fi
done

run_pid=$moving_pid
await_end "$moving" $((moving_start + 60000))
wait "$feeder" "$moving_holder"
read -r status ended <"$moving/ended"
echo "--- file changing all the while: status $status, ended after $((ended - moving_start)) ms"
check "file changing all the while: exit status is 0 (got $status)" [ "$status" -eq 0 ]
check "file changing all the while: waited for the last save, 36 s" \
  [ $((ended - moving_start)) -ge 36000 ]
printf '%s\n' "$waiting" | with_line_ends /dev/stdin >"$moving/expected-stderr"
same_bytes "file changing all the while: standard error" "$moving/expected-stderr" "$moving/stderr"
same_bytes "file changing all the while: the file" "$moving/expected-file" "$moving/run/etohdsmv.txt"

run_pid=$stuck_pid
await_end "$stuck" $((stuck_start + (limit + 10) * 1000))
read -r status ended <"$stuck/ended"
took=$((ended - stuck_start))
exec 5>&-
wait "$stuck_holder"
echo "--- never let go: status $status, ended after $took ms"
check "never let go: exit status is 1 (got $status)" [ "$status" -eq 1 ]
check "never let go: gave up after ${limit} to $((limit + 5)) seconds (took $took ms)" \
  [ "$took" -ge $((limit * 1000)) -a "$took" -lt $(((limit + 5) * 1000)) ]
same_bytes "never let go: standard error" "$stuck/expected-stderr" "$stuck/stderr"
same_bytes "never let go: the file is as it was" "$stuck/expected-file" "$stuck/run/etohdsmv.txt"
finish
