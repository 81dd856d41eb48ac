#!/usr/bin/env bash
# Sends the exporter's FHIR Bundles to a real FHIR server (tests/fhir's
# server.mjs, in memory) with the README's curl command, as a clinic would
# send its grown report file every night: the server must end up with one
# patient per client and one response and one observation per report, however
# often the same reports arrive.
#   fhir_server.sh LF|CRLF TESTS_DIR QUESTIONNAIRE -- EXPORTER...
# The questionnaire runs behind the same emulator as the exporter; the
# server and curl are Linux programs either way.
here=$(dirname "$0")
. "$here/lib.sh"
parse_program "$@"
questionnaire=("${program[@]:0:${#program[@]}-1}" "$3")
checker=("python3" "$here/fhir_server_check.py")
seed=${FHIR_SERVER_SEED:-20261214}
# The Windows build's default is the console's code page; these words are
# UTF-8.
encoding=()
[ "$line_end" = CRLF ] && encoding=(--encoding UTF-8)

if ! command -v curl >/dev/null; then
  echo "FAIL: curl is not installed"
  exit 1
fi
need_node_package "$here/fhir" @medplum/fhir-router "the FHIR server"

new_workdir
run=$work/run

start_test_server "$work/server.out" "$work/server.err" node "$here/fhir/server.mjs"
echo "FHIR server at $base"

# A dozen clients, several assessed more than once, then 10 reports more.
first=30
interviews=40
"${checker[@]}" interviews "$work" "$seed" "$first" $((interviews - first)) || exit 1

# Exports the whole report file.
export_bundle() {
  (cd "$run" && "${program[@]}" "${encoding[@]}" --format fhir --output "$work/bundle.json" etohdsmv.txt)
  local status=$?
  check "FHIR export: exit status is 0 (got $status)" [ "$status" -eq 0 ]
}

# Sends the Bundle as the README says, then checks the reply and what the
# server holds once the first COUNT interviews have arrived.
send() {
  local label=$1 count=$2 status
  (cd "$work" && curl --fail-with-body -X POST -H 'Content-Type: application/fhir+json' --data-binary @bundle.json "$base") \
    >"$work/reply.json" 2>"$work/curl.err"
  status=$?
  if ! check "$label: curl's exit status is 0 (got $status)" [ "$status" -eq 0 ]; then
    tail -n 2 "$work/curl.err"
    head -c 1000 "$work/reply.json"
    echo
    tail -n 5 "$work/server.err"
    return
  fi
  check "$label: every entry of the reply succeeded" "${checker[@]}" reply "$work/reply.json"
  check "$label: the server holds each client once and each report once" \
    "${checker[@]}" state "$base" "$work/expected.jsonl" "$count" "$label"
}

run_interviews "$run" 0 "$first"
export_bundle
send "the export" "$first"
send "the same export again" "$first"

run_interviews "$run" "$first" "$interviews"
export_bundle
send "the grown file's export" "$interviews"
send "the same again" "$interviews"
finish
