#!/usr/bin/env bash
# Prints the time and peak memory of runs whose first name is a 16 MiB and a
# 64 MiB word, next to `cat` of the same input and to the floor that any run
# must pay: `dd bs=1M conv=fsync`, which reads the input and makes a copy of
# it durable. Each figure is the median time and the largest peak of RUNS
# runs. Needs GNU time (Debian package `time`) for the peak memory.
#   bench/huge_words.sh [PROGRAM]   (default: build/default/voruvezirud)
#   RUNS=5 bench/huge_words.sh      (default: 3 runs of each)
set -euo pipefail
program=$(realpath "${1:-$(dirname "$0")/../build/default/voruvezirud}")
runs=${RUNS:-3}
[ -x /usr/bin/time ] || { echo "needs GNU time: apt-get install time" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Runs one command on the input; prints its wall seconds and peak KiB. The
# clock is read around it, since GNU time shows only hundredths of a second.
measure_once() {
  local start end
  rm -f etohdsmv.txt copy
  start=$(date +%s%N)
  case $1 in
    program) /usr/bin/time -f '%M' -o peak "$program" <input >/dev/null ;;
    cat) /usr/bin/time -f '%M' -o peak cat input >/dev/null ;;
    dd) /usr/bin/time -f '%M' -o peak dd if=input of=copy bs=1M conv=fsync status=none ;;
  esac
  end=$(date +%s%N)
  echo "$(((end - start) / 1000)) $(cat peak)"
}

# Prints the median microseconds and the largest peak KiB of the runs.
measure() {
  for _ in $(seq "$runs"); do measure_once "$1"; done |
    sort -n | awk '{ t[NR] = $1; if ($2 > kib) kib = $2 }
      END { print t[int((NR + 1) / 2)], kib }'
}

printf '%-8s %-8s %10s %10s %8s %8s\n' size command seconds "peak MiB" "x word" "x floor"
for mib in 16 64; do
  { printf '13/12/2026\n'; head -c $((mib * 1024 * 1024)) /dev/zero | tr '\0' w
    printf '\nBerg\n02/05/1980\n'; for _ in $(seq 11); do printf 'y\n'; done; } >input
  read -r floor_us floor_kib < <(measure dd)
  for what in program cat dd; do
    if [ "$what" = dd ]; then
      us=$floor_us kib=$floor_kib
    else
      read -r us kib < <(measure "$what")
    fi
    [ "$what" = program ] && echo "$us" >"program-$mib"
    awk -v size="${mib} MiB" -v what="$what" -v us="$us" -v kib="$kib" -v mib="$mib" \
      -v floor="$floor_us" 'BEGIN { printf "%-8s %-8s %10.3f %10.1f %8.2f %8.2f\n",
        size, what, us / 1e6, kib / 1024, kib / 1024 / mib, us / floor }'
  done
done
awk -v a="$(cat program-16)" -v b="$(cat program-64)" \
  'BEGIN { printf "program time from 16 to 64 MiB: x %.2f\n", b / a }'
