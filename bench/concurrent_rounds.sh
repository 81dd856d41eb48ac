#!/usr/bin/env bash
# Runs the forty-way save test (tests/concurrent_runs.sh) for many rounds, to
# catch a failure too rare for one run of the suite, and prints how many
# rounds failed, with the exit status and first line of standard error of
# every run that did not end with 0, counted by reason.
#   bench/concurrent_rounds.sh [-n ROUNDS] [-s STEP] [-b BUILD] [--wine] [--beside WORK]...
#   -n ROUNDS  rounds to run (default 100)
#   -s STEP    bytes each run's last name grows by (default 20000, as in the
#              suite; a small one makes a round cheaper)
#   -b BUILD   the build folder (default build/default, or build/windows
#              with --wine)
#   --wine     the Windows build under Wine, with a Wine server and prefix of
#              its own (wineprefix-bench in the build folder)
#   --beside   other work kept going all the while, in a loop; may be given
#              more than once:
#                huge    a save of a 64 MiB first name, in a folder of its own
#                lock    the lock-wait test (tests/save_lock_wait.sh)
#                export  the exporter reading the round's own report file
#                        while the forty runs append to it
# Each failed round's whole output is kept in the log folder it names. A
# SIGTERM to the script ends it after the round under way, with the counts.
set -uo pipefail
root=$(realpath "$(dirname "$0")/..")
rounds=100 step=20000 wine=0 beside=() build=
while [ "$#" -gt 0 ]; do
  case $1 in
    -n) rounds=$2; shift 2 ;;
    -s) step=$2; shift 2 ;;
    -b) build=$(realpath "$2"); shift 2 ;;
    --wine) wine=1; shift ;;
    --beside) beside+=("$2"); shift 2 ;;
    *) sed -n '2,/^set /p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2 ;;
  esac
done

work=$(mktemp -d "${TMPDIR:-/tmp}/concurrent-rounds.XXXXXX")
logs=$work/logs
mkdir -p "$logs" "$work/tmp"
if [ "$wine" -eq 1 ]; then
  build=${build:-$root/build/windows}
  wine64=/usr/lib/wine/wine64 wineserver=/usr/lib/wine/wineserver
  [ -x "$wine64" ] || wine64=$(command -v wine64)
  [ -x "$wineserver" ] || wineserver=$(command -v wineserver)
  export WINEPREFIX=$build/wineprefix-bench WINEDEBUG=${WINEDEBUG:--all}
  mkdir -p "$WINEPREFIX"
  "$wineserver" -p </dev/null >/dev/null 2>&1
  "$wine64" wineboot </dev/null >/dev/null 2>&1
  program=("$wine64" "$build/voruvezirud.exe")
  exporter=("$wine64" "$build/voruvezirud-export.exe")
  holder=$build/tests/lock_holder.exe
  line_end=CRLF
else
  build=${build:-$root/build/default}
  program=("$build/voruvezirud")
  exporter=("$build/voruvezirud-export")
  holder=$build/tests/lock_holder
  line_end=LF
fi
for file in "${program[-1]}" "${exporter[-1]}" "$holder"; do
  [ -e "$file" ] || { echo "missing $file: build it first" >&2; exit 2; }
done

# The other work stops at the end of the round it is in.
stop_beside() {
  touch "$work/stop"
  wait
  if [ "$wine" -eq 1 ]; then "$wineserver" -k </dev/null >/dev/null 2>&1; fi
  rm -rf "$work/tmp" "$work/huge"
}
trap stop_beside EXIT
typical=$root/tests/transcripts/typical
for what in "${beside[@]}"; do
  case $what in
    huge)
      mkdir -p "$work/huge"
      { head -n 1 "$typical/input"; head -c $((64 << 20)) /dev/zero | tr '\0' w
        printf '\n'; tail -n +3 "$typical/input"; } >"$work/huge/input"
      (cd "$work/huge" && while [ ! -e "$work/stop" ]; do
        rm -f etohdsmv.txt
        "${program[@]}" <input >/dev/null 2>>"$logs/huge.stderr" ||
          echo "huge save ended with status $?" >>"$logs/beside.log"
      done) &
      ;;
    lock)
      (while [ ! -e "$work/stop" ]; do
        TMPDIR=$work/tmp bash "$root/tests/save_lock_wait.sh" "$line_end" \
          "$root/tests" "$holder" -- "${program[@]}" >"$logs/lock.last" 2>&1 ||
          { echo "lock-wait test failed:"; grep FAIL "$logs/lock.last"; } >>"$logs/beside.log"
      done) &
      ;;
    export)
      # The test makes its folders under TMPDIR, so the round's file is found there.
      (while [ ! -e "$work/stop" ]; do
        for file in "$work"/tmp/voruvezirud-test.*/run/etohdsmv.txt; do
          [ -e "$file" ] && "${exporter[@]}" "$file" >/dev/null 2>&1
        done
        sleep 0.05
      done) &
      ;;
    *) echo "unknown work beside: $what" >&2; exit 2 ;;
  esac
done

echo "$rounds rounds of 40 runs, $([ "$wine" -eq 1 ] && echo "under Wine" || echo "on Linux"), last names growing by $step bytes${beside:+, beside: ${beside[*]}}"
# The median and longest time from letting the forty go to the last one's end.
durations() {
  sort -n "$logs/ms" | awk '{ a[NR] = $1 }
    END { printf "%d ms median, %d ms longest", a[int((NR + 1) / 2)], a[NR] }'
}

# A TERM ends the loop after the round under way, with the counts so far.
stopping=0
trap 'stopping=1' TERM
failed=0 ran=0
start=$(date +%s)
for ((round = 1; round <= rounds && stopping == 0; round++)); do
  ran=$round
  if ! TMPDIR=$work/tmp bash "$root/tests/concurrent_runs.sh" "$line_end" \
      "$root/tests" "$step" -- "${program[@]}" >"$logs/round" 2>&1; then
    failed=$((failed + 1))
    cp "$logs/round" "$logs/round-$round"
    echo "round $round failed:"
    grep -v '^file length' "$logs/round" | head -n 20 | sed 's/^/  /'
  fi
  # How long the forty took, to see how near a round comes to the wait limit.
  sed -n 's/^the 40 runs ended \([0-9]*\) ms.*/\1/p' "$logs/round" >>"$logs/ms"
  if ((round % 10 == 0)); then
    echo "after $round rounds: $failed failed, $(($(date +%s) - start)) s;" \
      "forty runs took $(durations)"
  fi
done
echo "rounds run: $ran, failed: $failed, in $(($(date +%s) - start)) s; forty runs took $(durations)"
# Every failed run by its status and the first line of its standard error
# after the notice that it waited.
cat "$logs"/round-* 2>/dev/null | awk '
  / ended with status / {
    if (run) print reason
    status = $5; sub(/;/, "", status); run = 1; chosen = 0
    reason = "status " status ": (only the notice that it waited)"; next }
  /^  \| / && run && !chosen {
    line = $0; sub(/^  \| /, "", line)
    if (line !~ /waiting for another save/) { reason = "status " status ": " line; chosen = 1 }
    next }
  END { if (run) print reason }' |
  sort | uniq -c | sed 's/^/  runs: /'
[ -s "$logs/beside.log" ] && { echo "work beside that failed:"; sort "$logs/beside.log" | uniq -c; }
echo "logs: $logs"
[ "$failed" -eq 0 ]
