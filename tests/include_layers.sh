#!/usr/bin/env bash
# The sources' folders include one way: platform beneath report, report
# beneath the questionnaire and the exporter; inside the exporter, base/
# (what the formats stand on) beneath fhir/ and html/, and those beneath the
# driver in src/export/ itself. Fails on each include that points up or
# sideways, with the file and the line.
#   include_layers.sh SOURCE_DIR
cd "$1/src" || exit 1

# The folders each folder may include, besides itself.
declare -A allowed=(
  [platform]=""
  [report]="platform"
  [questionnaire]="report platform"
  [export/base]="report platform"
  [export/fhir]="export/base report platform"
  [export/html]="export/base report platform"
  [export]="export/fhir export/html export/base report platform"
)

status=0
for folder in "${!allowed[@]}"; do
  for file in "$folder"/*.cpp "$folder"/*.h; do
    [ -f "$file" ] || continue
    while IFS=: read -r line included; do
      target=$(dirname "$included")
      [ "$target" = "$folder" ] && continue
      case " ${allowed[$folder]} " in
        *" $target "*) ;;
        *)
          echo "FAIL: $file:$line includes \"$included\" of $target/"
          status=1
          ;;
      esac
    done < <(grep -n '^#include "' "$file" | sed 's/^\([0-9]*\):#include "\([^"]*\)".*/\1:\2/')
  done
done
[ "$status" -eq 0 ] && echo "PASS: every include points down the folders' layers"
exit "$status"
