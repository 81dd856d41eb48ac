#!/usr/bin/env bash
# Changes every byte of a report in turn, to each of the test's values, and
# checks that the reader reads the change back or names it: the full sweep of
# the unit test ReportReader.ChangedBytesAtThePiecesEdgesAreSeenOrNamed,
# which changes only the bytes at each piece's edges and in typed words.
#   bench/reader_every_byte.sh [BUILD_DIR]   (default: build/default; a
#                                             build/sanitize one takes minutes)
set -euo pipefail
build=${1:-$(dirname "$0")/../build/default}
exec "$build/tests/voruvezirud_tests" --gtest_also_run_disabled_tests \
  --gtest_filter='ReportReader.DISABLED_EveryByteChangedIsSeenOrNamed'
