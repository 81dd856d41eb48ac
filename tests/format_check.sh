#!/usr/bin/env bash
# The C++ sources, tests and benchmarks are laid out as the repository's
# .clang-format says: clang-format names every line that it would change,
# and any such line fails the test. To lay a file out: clang-format -i FILE.
#   format_check.sh SOURCE_DIR
cd "$1" || exit 1
# The version pinned, as each lays some lines out differently.
format=clang-format-14
command -v "$format" >/dev/null || { echo "FAIL: $format is not installed"; exit 1; }

# Files that others are rewriting at the moment, to be laid out once their
# work has landed; the list goes then.
pending=(
  src/platform/text.cpp
  src/platform/text.h
  src/platform/signals.h
  src/export/fhir/bundle_files.cpp
  src/export/fhir/fhir_bundles.cpp
  src/export/fhir/fhir_bundles.h
  src/export/fhir/fhir_send.cpp
  src/export/fhir/fhir_send.h
  src/platform/http_client.cpp
  src/platform/http_client.h
  src/export/voruvezirud_export.cpp
  src/export/format.h
  src/report/report_reader.cpp
  src/report/report_reader.h
  src/export/html/html.cpp
  src/export/html/html.h
  src/export/html/collation.cpp
  src/export/html/collation.h
  tests/fhir_send_test.cpp
  tests/html_test.cpp
)

files=()
while IFS= read -r file; do
  for skipped in "${pending[@]}"; do [ "$file" = "$skipped" ] && continue 2; done
  files+=("$file")
done < <(find src tests bench -name node_modules -prune -o \
           -type f \( -name '*.cpp' -o -name '*.h' \) -print | sort)

echo "checking ${#files[@]} files with $("$format" --version)"
"$format" --dry-run --Werror --style=file "${files[@]}"
status=$?
[ "$status" -eq 0 ] && echo "PASS: every file is laid out as .clang-format says" ||
  echo "FAIL: lay the files above out with $format -i"
exit "$status"
