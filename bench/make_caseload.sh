#!/usr/bin/env bash
# Makes caseload.txt in the current folder: 5,000 clients with 4 reports
# each, 20,000 reports written by the questionnaire itself. 50 clients are
# interviewed 4 times each, on dates months apart and with varied answers,
# and their reports are repeated 100 times, each copy with its own first
# names, so that every copy is a client of its own.
#   bench/make_caseload.sh BUILD_DIR
set -euo pipefail
build=$1
answers=(y n y y n y n n y n)
rm -f etohdsmv.txt
for i in $(seq 50); do
  for visit in 0 1 2 3; do
    {
      printf '%02d/%02d/%d\n' $((i % 28 + 1)) $((visit * 3 + i % 3 + 1)) $((2024 + i % 2))
      printf 'First%d\nLast%d\n%02d/%02d/19%02d\n' "$i" "$i" $((i % 28 + 1)) $((i % 12 + 1)) $((40 + i % 50))
      for k in $(seq 11); do printf '%s\n' "${answers[$(((i * k + visit * 3 + k) % 10))]}"; done
    } | "$build/voruvezirud" >/dev/null
  done
done
mv etohdsmv.txt interviews.txt
for copy in $(seq 100); do
  sed "s/FIRST NAME:  First/FIRST NAME:  Copy${copy}First/g" interviews.txt
done >caseload.txt
rm interviews.txt
