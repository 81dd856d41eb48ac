#!/usr/bin/env bash
# Forty runs released at once into one folder: every report lands whole and
# exactly once, none mixed with or overwriting another. A run that ends with
# any other status than 0 is named with its status and standard error.
#   concurrent_runs.sh LF|CRLF TESTS_DIR [STEP] -- PROGRAM...
# STEP (default 20000) is how many bytes each run's last name is longer
# than the one before; a small one makes a cheaper round for a stress loop.
here=$(dirname "$0")
. "$here/lib.sh"
parse_program "$@"
typical=$2/transcripts/typical
step=20000
[ "$3" != "--" ] && step=$3
runs=40

new_workdir
shared=$work/run
for ((i = 0; i < runs; i++)); do
  tag=$(printf 'run%02d' "$i")
  # Last names from 1 KB to about 800 KB make reports of very different sizes.
  head -c $((1000 + i * step)) /dev/zero | tr '\0' "$(printf "\\$(printf '%03o' $((65 + i % 26)))")" \
    >"$work/last-$tag"
  { head -n 1 "$typical/input"; echo "$tag"; cat "$work/last-$tag"; printf '\n'
    tail -n +4 "$typical/input"; } >"$work/input-$tag"
  # Its report is the typical one with these two names in place.
  { printf 'FIRST NAME:  %s\t LAST NAME:  ' "$tag"; cat "$work/last-$tag"
    tail -c +36 "$typical/report"; } >"$work/report-$tag"
  with_line_ends "$work/report-$tag" >"$work/expected-$tag"
done

# Every run waits at the gate until all have started; then all go at once.
mkfifo "$work/gate"
exec 3<>"$work/gate"
pids=()
for ((i = 0; i < runs; i++)); do
  tag=$(printf 'run%02d' "$i")
  (
    cd "$shared" || exit 99
    read -r _ <"$work/gate"
    exec "${program[@]}" <"$work/input-$tag" >/dev/null 2>"$work/stderr-$tag"
  ) &
  pids+=($!)
done
sleep 1
released=$(date +%s%N)
for ((i = 0; i < runs; i++)); do printf 'go\n'; done >&3
failed_runs=0
for ((i = 0; i < runs; i++)); do
  tag=$(printf 'run%02d' "$i")
  wait "${pids[i]}"
  status=$?
  if [ "$status" -ne 0 ]; then
    failed_runs=$((failed_runs + 1))
    # The report that follows the reason is long; its first lines suffice.
    echo "$tag ended with status $status; standard error began:"
    [ -s "$work/stderr-$tag" ] || echo "(nothing)" >"$work/stderr-$tag"
    head -n 3 "$work/stderr-$tag" | cut -c 1-200 | sed 's/^/  | /'
  fi
done
exec 3>&-
# How near the forty come to the 30 seconds that a run waits for a lock
# that stays taken.
echo "the $runs runs ended $((($(date +%s%N) - released) / 1000000)) ms after they were let go"
check "all $runs runs end with status 0 ($failed_runs did not)" [ "$failed_runs" -eq 0 ]

# The file must be the expected reports one after another, in the order in
# which they landed.
order=$(grep -a -o 'FIRST NAME:  run[0-9][0-9]' "$shared/etohdsmv.txt" | sed 's/.*  //')
check "every report found exactly once" \
  [ "$(printf '%s\n' "$order" | sort -u | wc -l)" -eq "$runs" ] &&
  [ "$(printf '%s\n' "$order" | wc -l)" -eq "$runs" ]
for tag in $order; do cat "$work/expected-$tag"; done >"$work/expected-shared"
echo "file length $(wc -c <"$shared/etohdsmv.txt"), sum of the reports $(cat "$work"/expected-run* | wc -c)"
same_bytes "report file" "$work/expected-shared" "$shared/etohdsmv.txt"
finish
