#!/usr/bin/env bash
# Signals that ask a run to end (SIGINT, SIGTERM, SIGHUP, SIGQUIT; under
# Wine SIGINT, which is how Wine hands a Ctrl-C to a Windows program) sent
# while a large report is being saved, and at random moments of whole runs:
# the report file holds the whole report or nothing, every time, and a run
# that took the signal never ends with status 0.
#   save_signals.sh LF|CRLF TESTS_DIR -- PROGRAM...
here=$(dirname "$0")
. "$here/lib.sh"
parse_program "$@"
typical=$2/transcripts/typical
trials=10
word_mib=8

signals=(INT TERM HUP QUIT)
if [ "$line_end" = CRLF ]; then
  signals=(INT)
  echo "skipped under Wine: SIGTERM, SIGHUP and SIGQUIT, which Wine acts on itself" \
    "without telling the program (as TerminateProcess would on Windows)"
fi
ulimit -c 0

new_workdir
shared=$work
# The typical run with an 8 MiB first name, so that the save takes a while.
head -c $((word_mib * 1024 * 1024)) /dev/zero | tr '\0' 'x' >"$work/word"
{ head -n 1 "$typical/input"; cat "$work/word"; printf '\n'; tail -n +3 "$typical/input"; } \
  >"$work/input"
{ printf 'FIRST NAME:  '; cat "$work/word"; tail -c +18 "$typical/report"; } >"$work/report"
with_line_ends "$work/report" >"$work/expected-report"
rm "$work/word" "$work/report"
report_size=$(wc -c <"$work/expected-report")

# One run with no signal sets the span over which the random ones fall.
start=$(date +%s%N)
(cd "$work/run" && "${program[@]}" <"$work/input" >/dev/null 2>&1)
span_ms=$((($(date +%s%N) - start) / 1000000))
same_bytes "report of a run with no signal" "$work/expected-report" "$work/run/etohdsmv.txt"
echo "a run takes $span_ms ms"

# Sleeps for a millisecond without starting a process, so that the polls
# below leave the processor to the runs and to the tests beside them.
exec 9<> <(:)
nap() { read -r -t 0.001 -u 9 || :; }

# Runs once, sending the signal when the save has begun ("saving") or after
# a random delay ("random"); then sorts what the file holds.
trial() {
  local sig=$1 when=$2 run=$shared/trial
  rm -rf "$run" && mkdir "$run"
  : >"$shared/console"
  (cd "$run" && exec "${program[@]}" <"$shared/input" >"$shared/console" 2>/dev/null) &
  local pid=$!
  if [ "$when" = saving ]; then
    while [ ! -s "$run/etohdsmv.txt" ] && kill -0 "$pid" 2>/dev/null; do nap; done
  else
    # Wine ends a process that gets SIGINT during its own start-up with
    # status 0, before the program is there to hold anything: the random
    # moments start at the program's first prompt.
    if [ "$line_end" = CRLF ]; then
      while [ ! -s "$shared/console" ] && kill -0 "$pid" 2>/dev/null; do nap; done
    fi
    sleep "$(printf '0.%03d' $((RANDOM % span_ms % 1000)))"
    [ "$span_ms" -ge 1000 ] && sleep $((RANDOM % span_ms / 1000))
  fi
  # The signal surely landed during the save when, after it was sent, the
  # file still holds part of the report.
  local landed=no size
  if kill -s "$sig" "$pid" 2>/dev/null; then
    size=$(stat -c %s "$run/etohdsmv.txt" 2>/dev/null || echo 0)
    [ "$size" -gt 0 ] && [ "$size" -lt "$report_size" ] && landed=yes
  fi
  # Quietly: the shell would announce each death by a signal.
  wait "$pid" 2>/dev/null
  local status=$?
  local held
  if [ ! -s "$run/etohdsmv.txt" ]; then
    held=nothing
  elif cmp -s "$shared/expected-report" "$run/etohdsmv.txt"; then
    held=whole
  else
    held="a fragment of $(wc -c <"$run/etohdsmv.txt") bytes"
  fi
  local kind=${held%% of *}
  tally["$kind"]=$((${tally["$kind"]:-0} + 1))
  check "SIG$sig $when: the file holds the whole report or nothing (it holds $held)" \
    [ "$held" = whole -o "$held" = nothing ]
  if [ "$landed" = yes ]; then
    landed_count=$((landed_count + 1))
    check "SIG$sig during the save: the whole report (got $held)" [ "$held" = whole ]
    check "SIG$sig during the save: status is not 0" [ "$status" -ne 0 ]
  fi
  # Status 0 is only for a run that ended before the signal, report saved.
  [ "$status" -ne 0 ] || check "SIG$sig $when: status 0 with $held" [ "$held" = whole ]
}

for sig in "${signals[@]}"; do
  declare -A tally=()
  landed_count=0
  for ((i = 0; i < trials; i++)); do
    trial "$sig" saving
    trial "$sig" random
  done
  summary=""
  for held in "${!tally[@]}"; do summary+=" ${tally[$held]} $held;"; done
  echo "SIG$sig, $((2 * trials)) runs, $landed_count surely during the save:$summary"
  unset tally
done
finish
