#!/usr/bin/env bash
# Remakes docs/sample-page.png, the README's picture of the HTML page: the
# questionnaire writes the reports of a few invented clients, the exporter
# makes their page, and the installed Chromium takes its picture.
#   docs/sample_page.sh [BUILD_DIR]   (default: build/default)
set -euo pipefail
docs=$(realpath "$(dirname "$0")")
build=$(realpath "${1:-$docs/../build/default}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# date, first name, last name, birth date, then the number of 'y' answers.
while read -r date first last born yes; do
  {
    printf '%s\n' "$date" "$first" "$last" "$born"
    for k in $(seq 11); do
      if [ "$k" -le "$yes" ]; then echo y; else echo n; fi
    done
  } | "$build/voruvezirud" >/dev/null
done <<'EOF'
08/01/2026 Maria Lind 14/07/1975 8
12/01/2026 Jonas Keller 03/11/1988 3
05/02/2026 Maria Lind 14/07/1975 7
19/02/2026 Aino Virtanen 22/09/1990 1
26/02/2026 Jonas Keller 03/11/1988 2
04/03/2026 Maria Lind 14/07/1975 5
31/03/2026 Aino Virtanen 22/09/1990 2
02/04/2026 Maria Lind 14/07/1975 3
02-04-2026 Jonas Keller 03/11/1988 4
EOF

VORUVEZIRUD_PAGE_DATE=15/04/2026 "$build/voruvezirud-export" --format html --output page.html etohdsmv.txt 2>/dev/null || true
chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
  --disable-background-networking --disable-component-update --disable-sync \
  --user-data-dir="$work/profile" --hide-scrollbars --window-size=1100,1950 \
  --screenshot="$docs/sample-page.png" "file://$work/page.html" 2>/dev/null
echo "wrote $docs/sample-page.png"
