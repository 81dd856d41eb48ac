#!/usr/bin/env bash
# A run whose save finds the report file locked by another says so on
# standard error and waits: it saves once the lock is let go, and it follows
# the name when the file is moved or removed meanwhile, so its report never
# goes into the moved-away file. The 30-second limit and the file that keeps
# changing past it are tested on a clock of the tests' own, with the real
# limit and message, in tests/unit/append_file_test.cpp and
# tests/unit/lock_wait_test.cpp; a failed save's status, message and report on
# standard error in save_failures.sh.
#   save_lock_wait.sh LF|CRLF TESTS_DIR LOCK_HOLDER -- PROGRAM...
# LOCK_HOLDER is the built lock_holder, run behind the program's emulator.
here=$(dirname "$0")
. "$here/lib.sh"
parse_program "$@"
typical=$2/transcripts/typical
holder=("${program[@]:0:${#program[@]}-1}" "$3")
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
  ) 4>&- &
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

finish
