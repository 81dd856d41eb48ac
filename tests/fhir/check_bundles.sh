#!/usr/bin/env bash
# Checks the FHIR Bundles that the exporter writes with the FHIR validator
# installed in this folder by `npm ci`:
#   check_bundles.sh VALIDATOR_FOLDER WRITER OUTPUT_FOLDER
# WRITER writes the Bundles into OUTPUT_FOLDER. A missing validator fails the
# test: it is part of the suite, not an extra.
. "$(dirname "$0")/../lib.sh"
validator_dir=$1
writer=$2
out=$3

if ! command -v node >/dev/null; then
  echo "FAIL: node is not installed (apt-get install nodejs npm, then npm ci in $validator_dir)"
  exit 1
fi
if [ ! -d "$validator_dir/node_modules/@medplum/core" ]; then
  echo "FAIL: the FHIR validator is not installed: run npm ci in $validator_dir"
  exit 1
fi

# The validator must see the faults of a Bundle that has them, or its verdict
# on the others would mean nothing.
verdict=$(node "$validator_dir/validate.mjs" "$validator_dir/invalid-bundle.json")
status=$?
check "the validator rejects a faulty Bundle (status $status)" [ "$status" -eq 1 ]
for fault in 'Patient.birthDate: Invalid date format' \
             'Observation.status: Missing required property' \
             'Observation.subject: Invalid reference: got "QuestionnaireResponse"' \
             'Observation.derivedFrom[0]: Invalid reference: got "urn:uuid:'; do
  check "the validator names: $fault" grep -qF "$fault" <<<"$verdict"
done

rm -rf "$out"
mkdir -p "$out"
if check "the Bundles are written" "$writer" "$out"; then
  bundles=("$out"/*.json)
  echo "validating ${#bundles[@]} Bundles"
  check "every Bundle is valid FHIR R4" node "$validator_dir/validate.mjs" "${bundles[@]}"
fi

finish
