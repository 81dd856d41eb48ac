#!/usr/bin/env bash
# The C++ sources, tests and benchmarks are laid out as the repository's
# .clang-format says: clang-format names every line that it would change,
# and any such line fails the test. To lay a file out: clang-format -i FILE.
#   format_check.sh SOURCE_DIR
cd "$1" || exit 1
# The version pinned, as each lays some lines out differently.
format=clang-format-14
command -v "$format" >/dev/null || { echo "FAIL: $format is not installed"; exit 1; }

files=()
while IFS= read -r file; do
  files+=("$file")
done < <(find src tests bench -name node_modules -prune -o \
           -type f \( -name '*.cpp' -o -name '*.h' \) -print | sort)

echo "checking ${#files[@]} files with $("$format" --version)"
"$format" --dry-run --Werror --style=file "${files[@]}"
status=$?
[ "$status" -eq 0 ] && echo "PASS: every file is laid out as .clang-format says" ||
  echo "FAIL: lay the files above out with $format -i"
exit "$status"
