#!/usr/bin/env bash
# Remakes the pictures of the HTML page in docs/page-cases/: the caseload of
# a small clinic in its groups (clients relapsed, worse, new, not improving,
# overdue, typed twice, with an implausible date, cut short, improving, in
# remission), a history of 40 weekly assessments, two
# assessments five years apart, and a printed sheet of the long history. The
# questionnaire writes the reports, the exporter makes the page with the
# page's date fixed, and the installed Chromium takes the pictures at 360
# and 1280 pixels (and prints the page, which pdftoppm turns into a PNG).
#   docs/page_cases.sh [BUILD_DIR] [OUT_DIR]
# (defaults: build/default and docs/page-cases). Needs `npm ci` in
# tests/browser (puppeteer-core) and poppler-utils.
set -euo pipefail
docs=$(realpath "$(dirname "$0")")
build=$(realpath "${1:-$docs/../build/default}")
out=$(realpath -m "${2:-$docs/page-cases}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

# interview DATE FIRST LAST BORN YES: one report with YES answers 'y'.
interview() {
  {
    printf '%s\n' "$1" "$2" "$3" "$4"
    for k in $(seq 11); do
      if [ "$k" -le "$5" ]; then echo y; else echo n; fi
    done
  } | (cd "$work" && "$build/voruvezirud" >/dev/null)
}

# A clinic's few clients, each a case of the caseload.
interview 08/01/2026 Maria Lind 14/07/1975 3
interview 05/02/2026 Maria Lind 14/07/1975 7
interview 12/01/2026 Jonas Keller 03/11/1988 7
interview 26/02/2026 Jonas Keller 03/11/1988 3
interview 19/09/2025 Aino Virtanen 22/09/1990 5
interview 15/11/2025 Aino Virtanen 22/09/1990 5
interview 04/03/2026 Anna Berg 02/05/1980 4
interview 11/03/2026 anna berg 02/05/1980 5
interview 05/07/2099 Kai Olsen 05/05/1960 2
interview 10/03/2021 Ida Quist 04/04/1964 6
interview 12/03/2026 Ida Quist 04/04/1964 3
interview 01/06/2025 Eero Salo 12/12/1972 5
interview 10/12/2025 Eero Salo 12/12/1972 0
interview 15/03/2026 Eero Salo 12/12/1972 0
printf '%s\n' 14/03/2026 Selin Öztürk 03/03/1985 y y n |
  (cd "$work" && "$build/voruvezirud" >/dev/null 2>&1) || true
# A relapse after early remission; withdrawal new at the last assessment;
# one person typed with and without an apostrophe; a severe score typed
# with the year 2062.
interview 01/06/2025 Pekka Nieminen 08/08/1969 6
interview 01/07/2025 Pekka Nieminen 08/08/1969 0
interview 01/11/2025 Pekka Nieminen 08/08/1969 0
interview 10/03/2026 Pekka Nieminen 08/08/1969 6
interview 01/01/2026 Lena Vogt 17/05/1983 2
printf '%s\n' 01/03/2026 Lena Vogt 17/05/1983 y y n n n n n n n n y |
  (cd "$work" && "$build/voruvezirud" >/dev/null)
interview 10/03/2026 Sean "O'Connor" 01/02/1970 2
interview 01/10/2025 Sean OConnor 01/02/1970 8
interview 02/03/2026 Mette Dahl 21/06/1979 2
interview 10/03/2062 Mette Dahl 21/06/1979 8
# Forty weekly assessments, 22 of them severe, the last 18 none or mild.
week=0
for yes in 8 7 9 6 7 8 10 6 7 9 8 6 7 11 6 8 7 9 6 7 8 6 1 0 2 1 0 3 1 0 2 1 0 1 0 2 1 0 1 0; do
  interview "$(date -d "2025-03-03 + $week weeks" +%d/%m/%Y)" Weekly Forty 10/10/1970 "$yes"
  week=$((week + 1))
done

(cd "$work" && VORUVEZIRUD_PAGE_DATE=20/03/2026 "$build/voruvezirud-export" --format html \
  --output page.html etohdsmv.txt 2>/dev/null) || true
node "$docs/page_cases.mjs" "$work/page.html" "$out" "$work/page.pdf"
# The long history's first sheet, as print makes it.
sheet=$(pdftotext -layout "$work/page.pdf" - | awk -v RS='\f' '/Forty, Weekly. Born/ && !found { print NR; found = 1 }')
pdftoppm -png -r 60 -f "$sheet" -l "$sheet" -singlefile "$work/page.pdf" "$out/print-long"
echo "wrote the pictures in $out"
