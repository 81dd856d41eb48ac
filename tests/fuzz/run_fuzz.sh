#!/usr/bin/env bash
# Runs the report reader's fuzz target for SECONDS seconds of processor
# time, in two runs side by side: half of them, five minutes at most,
# from reports with words around the 1 MiB
# limit, made here as they are too big to commit (the inputs it keeps from
# them take some 100 MB in five minutes), the rest from the seeds committed
# beside this script (whole reports of both line ends, joined, cut, damaged). An input that
# fails is kept as WORK_DIR/fuzz-run/found/crash-*: copy it into
# tests/regressions/, where the test suites read it from then on.
#   run_fuzz.sh FUZZER SEEDS_DIR WORK_DIR SECONDS
set -eu
fuzzer=$1
seeds=$2
work=$3/fuzz-run
seconds=$4
rm -rf "$work"
mkdir -p "$work/corpus" "$work/long" "$work/found"
long_seconds=$((seconds / 2 < 300 ? seconds / 2 : 300))

# A report whose first name has $1 bytes, with the other words of the
# typical one ('FIRST NAME:  Anna' is its first 17 bytes).
with_first_name() {
  printf 'FIRST NAME:  '
  head -c "$1" /dev/zero | tr '\0' a
  tail -c +18 "$seeds/typical-lf"
}
limit=$((1024 * 1024))
with_first_name $((limit - 13 - 3)) >"$work/long/first-name-before-limit"
with_first_name $((limit - 13 + 1)) >"$work/long/first-name-past-limit"
cat "$seeds/typical-crlf" >>"$work/long/first-name-past-limit"
# The first name ends just before the limit, the last name goes far past it.
{ printf 'FIRST NAME:  '; head -c $((limit - 13 - 3)) /dev/zero | tr '\0' a
  printf '\t LAST NAME:  '; head -c 2000000 /dev/zero | tr '\0' b
  cat "$seeds/typical-crlf"; } >"$work/long/long-last-name"

run() {
  local time=$1
  shift
  "$fuzzer" -max_total_time="$time" -print_final_stats=1 \
    -artifact_prefix="$work/found/" "$@" 2>&1 |
    grep -v -e '^#[0-9]*\s*\(NEW\|REDUCE\)' -e '^"' -e 'ecommended dictionary'
  return "${PIPESTATUS[0]}"
}
# The two runs side by side, one on each processor, each with its own
# corpus; their words are shown one after the other.
run $((seconds - long_seconds)) "$work/corpus" "$seeds" >"$work/seeds.log" &
seeds_run=$!
# libFuzzer would cut inputs to 1 MiB otherwise.
run "$long_seconds" -max_len=4000000 "$work/long" >"$work/long.log" &
long_run=$!
seeds_status=0 long_status=0
wait "$seeds_run" || seeds_status=$?
wait "$long_run" || long_status=$?
echo "--- from the seeds, $((seconds - long_seconds)) s"
cat "$work/seeds.log"
echo "--- from reports with long words, $long_seconds s"
cat "$work/long.log"
[ "$seeds_status" -eq 0 ] && [ "$long_status" -eq 0 ]
