#!/usr/bin/env bash
# The SMART scenarios of tests/fhir_smart.sh at full size, 300 interviews
# of 60 clients and 20 more, against the in-memory FHIR server (whose
# searches are slow, which is why CI runs 24 of 8 clients and 6 more): an RSA key, an EC P-384
# key and a client secret, each with several short-lived tokens in one send;
# an unknown key; --state; the write quota. Prints each scenario's time,
# tokens and summary.
#   bench/fhir_smart.sh [BUILD_DIR]   (default: build/default)
set -euo pipefail
here=$(realpath "$(dirname "$0")")
build=$(realpath "${1:-$here/../build/default}")
exec bash "$here/../tests/fhir_smart.sh" LF "$here/../tests" "$build/voruvezirud" 300 60 20 \
  -- "$build/voruvezirud-export"
