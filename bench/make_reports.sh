#!/usr/bin/env bash
# Makes reports.txt in the current folder: 100,000 reports written by the
# questionnaire itself, 200 interviews with varied answers and names whose
# reports are repeated 500 times, each copy with its own first names, so
# that all the reports and clients are distinct (the FHIR Bundle holds a
# copy of a report only once). The exporter's benchmarks share it.
#   bench/make_reports.sh BUILD_DIR
set -euo pipefail
build=$1
answers=(y n y n x y - n)
for i in $(seq 200); do
  {
    printf '%02d/%02d/20%02d\n' $((i % 28 + 1)) $((i % 12 + 1)) $((i % 30))
    printf 'First%d\nLast-%d\n01/01/19%02d\n' "$i" "$i" $((i % 100))
    for k in $(seq 11); do printf '%s\n' "${answers[$(((i * k + k) % 7))]}"; done
  } | "$build/voruvezirud" >/dev/null
done
mv etohdsmv.txt interviews.txt
for copy in $(seq 500); do
  sed "s/FIRST NAME:  First/FIRST NAME:  Copy${copy}First/g" interviews.txt
done >reports.txt
rm interviews.txt
