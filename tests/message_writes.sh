#!/usr/bin/env bash
# Each message line of either program goes out whole in one write, so that
# runs sharing one standard error file never mix their lines: many runs of
# both programs wait for one lock, all appending to one file; and, where
# strace is at hand, every write to standard error of the messages that the
# programs give ends a line. A file name in a message shows its control
# characters (and on Linux its bytes that are not UTF-8) as \xHH.
#   message_writes.sh LF|CRLF TESTS_DIR LOCK_HOLDER QUESTIONNAIRE -- EXPORTER...
here=$(dirname "$0")
. "$here/lib.sh"
parse_program "$@"
typical=$2/transcripts/typical
exporter=("${program[@]}")
emulator=("${program[@]:0:${#program[@]}-1}")
holder=("${emulator[@]}" "$3")
questionnaire=("${emulator[@]}" "$4")
waiting="voruvezirud: waiting for another save to etohdsmv.txt to finish"
export_waiting="voruvezirud-export: waiting for a save to etohdsmv.txt to finish"
# Under Wine each run starts slowly: fewer of them.
runs=30
[ "$line_end" = CRLF ] && runs=10

# --- Many runs, one error file -----------------------------------------------
new_workdir
run=$work/run
with_line_ends "$typical/report" >"$run/etohdsmv.txt"
hold_lock "$run" etohdsmv.txt || exit 1
: >"$work/shared-err"
pids=()
for ((i = 0; i < runs; i++)); do
  if ((i % 2 == 0)); then
    (cd "$run" && exec "${questionnaire[@]}" <"$typical/input" >/dev/null 2>>"$work/shared-err") 4>&- &
  else
    (cd "$run" && exec "${exporter[@]}" >/dev/null 2>>"$work/shared-err") 4>&- &
  fi
  pids+=($!)
done
# Until every run has said that it waits (at most a minute).
for _ in $(seq 600); do
  [ "$(tr -cd '\n' <"$work/shared-err" | wc -c)" -ge "$runs" ] && break
  sleep 0.1
done
exec 4>&-
wait "$holder_pid"
for pid in "${pids[@]}"; do wait "$pid"; done
tr -d '\r' <"$work/shared-err" >"$work/lines"
whole=$(grep -cxF -e "$waiting" -e "$export_waiting" "$work/lines")
check "$runs runs on one error file: $runs whole lines (got $whole of $(wc -l <"$work/lines"))" \
  [ "$whole" -eq "$runs" ] && [ "$(wc -l <"$work/lines")" -eq "$runs" ] ||
  grep -vxF -e "$waiting" -e "$export_waiting" "$work/lines" | head -n 5

# --- Names in messages -------------------------------------------------------
# name given | as the message shows it (Linux only: Wine passes a name that
# is not UTF-8 on in its own way)
name_cases=(
  $'missing\e[2J.txt|missing\\x1B[2J.txt'
  $'missing\x7f\x01.txt|missing\\x7F\\x01.txt'
  $'missing\xc2\x9b31m.txt|missing\\x9B31m.txt'
  $'missing\x9b31m.txt|missing\\x9B31m.txt'
)
[ "$line_end" = CRLF ] && name_cases=("${name_cases[@]:0:2}")
new_workdir
run=$work/run
for entry in "${name_cases[@]}"; do
  IFS='|' read -r given shown <<<"$entry"
  for option in "" --output; do
    if [ -n "$option" ]; then
      what="--output named $shown"
      prefix="voruvezirud-export: no-such-folder/$shown: "
      with_line_ends "$typical/report" >"$run/etohdsmv.txt"
      (cd "$run" && exec "${exporter[@]}" --output "no-such-folder/$given") >/dev/null 2>"$work/err"
    else
      what="report file named $shown"
      prefix="voruvezirud-export: $shown: "
      (cd "$run" && exec "${exporter[@]}" "$given") >/dev/null 2>"$work/err"
    fi
    line=$(tr -d '\r' <"$work/err")
    # Under Wine the reason is Windows' own words.
    reason="No such file or directory"
    [ "$line_end" = CRLF ] && reason=${line#"$prefix"}
    check "$what: shown as text (got '$line')" [ "$line" = "$prefix$reason" ] && [ -n "$reason" ]
  done
done

# --- One write per message ---------------------------------------------------
if [ "$line_end" = CRLF ]; then
  echo "skipped under Wine: counting the writes (strace sees Wine's, not the program's)"
  finish
  exit 0
fi
if ! command -v strace >/dev/null || ! strace -o /dev/null true 2>/dev/null; then
  echo "skipped: counting the writes needs strace, and a system that lets it trace"
  finish
  exit 0
fi

# Runs "$@" in the run folder under strace, its input from "$input".
trace_run() {
  (cd "$run" && exec strace -f -qq -e trace=write -e signal=none -s 10000000 \
    -o "$work/trace" "$@" <"$input" >/dev/null 2>"$work/err") 4>&-
}

# Checks that the traced run wrote to standard error and that each write
# ended a line.
check_trace() {
  local what=$1 writes pieces
  writes=$(grep -c 'write(2, ' "$work/trace")
  pieces=$(grep 'write(2, ' "$work/trace" | grep -cvE '\\n", [0-9]+\) += [0-9]+$')
  check "$what: writes to standard error ($writes)" [ "$writes" -gt 0 ]
  check "$what: every write ends a line ($pieces do not)" [ "$pieces" -eq 0 ] ||
    grep 'write(2, ' "$work/trace" | head -n 5
}

traced() {
  local what=$1
  shift
  trace_run "$@"
  check_trace "$what"
}

new_workdir
run=$work/run
input=/dev/null
traced "questionnaire, input ended early" "${questionnaire[@]}"
rm -f "$run/etohdsmv.txt" && mkdir "$run/etohdsmv.txt"
input=$typical/input
traced "questionnaire, report not saved" "${questionnaire[@]}"
rmdir "$run/etohdsmv.txt"
{ printf 'junk'; cat "$typical/report"; printf 'x'; head -c 20 "$typical/report"; } >"$run/etohdsmv.txt"
input=/dev/null
traced "exporter, damaged reports" "${exporter[@]}"
traced "exporter, --output in a missing folder" "${exporter[@]}" --output missing/out.csv
traced "exporter, usage error" "${exporter[@]}" --format xml
cat "$typical/report" >"$run/etohdsmv.txt"
input=$typical/input
for who in questionnaire exporter; do
  hold_lock "$run" etohdsmv.txt || exit 1
  if [ "$who" = questionnaire ]; then
    trace_run "${questionnaire[@]}" 4>&- &
  else
    trace_run "${exporter[@]}" 4>&- &
  fi
  traced_pid=$!
  for _ in $(seq 100); do
    grep -q waiting "$work/err" 2>/dev/null && break
    sleep 0.05
  done
  exec 4>&-
  wait "$holder_pid"
  wait "$traced_pid"
  check_trace "$who, waiting for a lock"
done
finish
