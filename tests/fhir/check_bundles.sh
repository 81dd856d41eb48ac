#!/usr/bin/env bash
# Checks the FHIR Bundles that the exporter writes with the FHIR validator
# installed in this folder by `npm ci`:
#   check_bundles.sh VALIDATOR_FOLDER WRITER OUTPUT_FOLDER QUESTIONNAIRE EXPORTER
# WRITER writes the Bundles into OUTPUT_FOLDER; the questionnaire and the
# exporter make one more, of words that FHIR cannot carry as typed. A missing
# validator fails the test: it is part of the suite, not an extra.
. "$(dirname "$0")/../lib.sh"
validator_dir=$1
writer=$2
out=$3
questionnaire=$4
exporter=$5

need_node_package "$validator_dir" @medplum/core "the FHIR validator"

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

# A first name that is only a no-break space (CP850's byte 0xFF), a last
# name of 300,000 control characters (1.2 MB once each is named as \xNN,
# within the largest report the reader carries) and a blank answer: left
# out, the report named, status 1.
new_workdir
{
  printf '13/12/2026\n\377\n'
  head -c 300000 /dev/zero | tr '\0' '\001'
  printf '\n02/05/1980\ny\n\377\nn\nn\nn\nn\nn\nn\nn\nn\nn\n\n'
} | (cd "$work/run" && "$questionnaire" >/dev/null 2>&1)
(cd "$work/run" && "$exporter" --encoding CP850 --format fhir --output "$out/uncarried-export.json") \
  2>"$work/stderr"
status=$?
check "an uncarried word: exit status 1 (got $status)" [ "$status" -eq 1 ]
left="voruvezirud-export: etohdsmv.txt: line 1, byte 0: report 1:"
for what in "its last name is left out of the FHIR Bundle: it is longer than 1 MB" \
            "its first name is left out of the FHIR Bundle: it is only whitespace" \
            "its answer to criterion 2 is left out of the FHIR Bundle: it is only whitespace"; do
  check "an uncarried word is named: $what" grep -qxF "$left $what" "$work/stderr"
done
check "an uncarried word: three lines on standard error" [ "$(wc -l <"$work/stderr")" -eq 3 ]
check "an uncarried word: the Bundle is valid FHIR R4" \
  node "$validator_dir/validate.mjs" "$out/uncarried-export.json"

finish
