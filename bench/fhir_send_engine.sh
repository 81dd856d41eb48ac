#!/usr/bin/env bash
# The end-to-end send of tests/fhir_send.sh at full size, all its scenarios
# one after another: 300 interviews of 60 clients and 20 more, sent with
# --send to the in-memory FHIR server of tests/fhir, whose searches grow with
# what it holds, so that this takes many minutes. The suite runs the same
# scenarios with 60 interviews of 12 clients, as a test each.
#   bench/fhir_send_engine.sh [BUILD_DIR]   (default: build/default)
set -euo pipefail
here=$(realpath "$(dirname "$0")")
build=$(realpath "${1:-$here/../build/default}")
SECONDS=0
bash "$here/../tests/fhir_send.sh" LF "$here/../tests" "$build/voruvezirud" all 300 20 60 \
  -- "$build/voruvezirud-export"
echo "the whole send scenario took $SECONDS s"
