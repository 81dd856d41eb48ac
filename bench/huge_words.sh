#!/usr/bin/env bash
# Prints the time and peak memory of one run whose first name is a 16 MiB and
# a 64 MiB word, next to `cat` of the same input. Needs GNU time (Debian
# package `time`).
#   bench/huge_words.sh [PROGRAM]   (default: build/default/voruvezirud)
set -euo pipefail
program=$(realpath "${1:-$(dirname "$0")/../build/default/voruvezirud}")
[ -x /usr/bin/time ] || { echo "needs GNU time: apt-get install time" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

printf '%-8s %-12s %10s %14s %10s\n' size command seconds "peak MiB" "x word"
for mib in 16 64; do
  { printf '13/12/2026\n'; head -c $((mib * 1024 * 1024)) /dev/zero | tr '\0' w
    printf '\nBerg\n02/05/1980\n'; for _ in $(seq 11); do printf 'y\n'; done; } >input
  for what in program cat; do
    rm -f etohdsmv.txt
    if [ "$what" = program ]; then
      /usr/bin/time -f '%e %M' -o measured "$program" <input >/dev/null
    else
      /usr/bin/time -f '%e %M' -o measured cat input >/dev/null
    fi
    read -r seconds kib <measured
    awk -v size="${mib} MiB" -v what="$what" -v s="$seconds" -v kib="$kib" -v mib="$mib" \
      'BEGIN { printf "%-8s %-12s %10s %14.1f %10.2f\n", size, what, s, kib / 1024, kib / 1024 / mib }'
  done
done
