#!/usr/bin/env bash
# Interviews that end early, in every format and on a FHIR server: a table
# of cases (complete; 3 of 11 answered; none answered; no birth date;
# nothing typed; an incomplete interview and then a complete one of the same
# client) run through the questionnaire into one report file, then exported
# as a table, CSV and FHIR and sent to the test server. An incomplete
# interview is never shown, counted or sent as a severity; a send mends the
# completed response and final score that earlier versions sent for one.
# The questionnaire's own arguments are tried first.
#   export_incomplete.sh LF|CRLF TESTS_DIR QUESTIONNAIRE -- EXPORTER...
here=$(dirname "$0")
. "$here/lib.sh"
parse_program "$@"
questionnaire=("${program[@]:0:${#program[@]}-1}" "$3")
checker=(python3 "$here/check_incomplete.py")
# The Windows build's default is the console's code page.
encoding=(--encoding UTF-8)

need_node_package "$here/fhir" @medplum/fhir-router "the FHIR server"
new_workdir
run=$work/run

# --help and --version answer and end; any other argument is refused; none
# of them runs an interview or touches the report file.
for entry in "--version|0|^voruvezirud [0-9]+\.[0-9]+\.[0-9]+$" \
  "--help|0|^Usage: voruvezirud" "--verbose|2|" "-|2|"; do
  IFS='|' read -r arg expected pattern <<<"$entry"
  (cd "$run" && "${questionnaire[@]}" "$arg" </dev/null >"$work/out-crlf" 2>"$work/err-crlf")
  status=$?
  # Either line end: Windows writes CR LF.
  tr -d '\r' <"$work/out-crlf" >"$work/out"
  tr -d '\r' <"$work/err-crlf" >"$work/err"
  check "$arg: exit status $expected (got $status)" [ "$status" -eq "$expected" ]
  if [ -n "$pattern" ]; then
    check "$arg: its text on standard output" grep -qE "$pattern" "$work/out"
  else
    check "$arg: one line naming it" \
      grep -qxF -- "voruvezirud: $arg: no such option; it takes none but --help and --version" "$work/err"
    check "$arg: no dialogue" [ ! -s "$work/out" ]
  fi
  check "$arg: no report file" [ ! -e "$run/etohdsmv.txt" ]
done

# After --help or --version, the argument that follows is the one named.
(cd "$run" && "${questionnaire[@]}" --help extra </dev/null >"$work/out" 2>"$work/err-crlf")
status=$?
tr -d '\r' <"$work/err-crlf" >"$work/err"
check "--help extra: exit status 2 (got $status)" [ "$status" -eq 2 ]
check "--help extra: names the extra argument" \
  grep -qxF "voruvezirud: extra: not expected after --help" "$work/err"
check "--help extra: no help and no report file" [ ! -s "$work/out" -a ! -e "$run/etohdsmv.txt" ]

"${checker[@]}" inputs "$work" || exit 1
while read -r name expected; do
  before=$(cat "$run/etohdsmv.txt" 2>/dev/null | wc -c)
  (cd "$run" && "${questionnaire[@]}" <"$work/input-$name" >/dev/null 2>"$work/err")
  status=$?
  check "$name: exit status $expected (got $status)" [ "$status" -eq "$expected" ]
  after=$(cat "$run/etohdsmv.txt" 2>/dev/null | wc -c)
  if [ "$name" = nothing_typed ]; then
    check "$name: nothing saved" [ "$after" -eq "$before" ]
    check "$name: says so" grep -q "no report was saved" "$work/err"
  else
    check "$name: a report saved" [ "$after" -gt "$before" ]
  fi
done <"$work/cases"

export_to() {
  (cd "$run" && "${program[@]}" "${encoding[@]}" "$@" etohdsmv.txt) 2>"$work/export.err"
  status=$?
  check "$* exit status 0 (got $status)" [ "$status" -eq 0 ] || cat "$work/export.err"
}
export_to --output table.txt
check "table" "${checker[@]}" table "$run/table.txt"
export_to --format csv --output out.csv
check "CSV" "${checker[@]}" csv "$run/out.csv"
export_to --format fhir --output bundle.json
check "FHIR" "${checker[@]}" fhir "$run/bundle.json"
check "FHIR is valid" node "$here/fhir/validate.mjs" "$run/bundle.json"

# A server that holds what the released exporter sent: the incomplete
# interviews as completed responses with final scores.
start_test_server "$work/server.out" "$work/server.err" node "$here/fhir/server.mjs"
"${checker[@]}" released "$run/bundle.json" "$work/released.json" || exit 1
code=$(curl -s -o "$work/released.reply" -w '%{http_code}' -H 'Content-Type: application/fhir+json' \
  --data-binary @"$work/released.json" "$base")
check "the released Bundle is taken (HTTP $code)" [ "$code" = 200 ]
check "the server holds the released form" "${checker[@]}" server "$base" released

for round in first second; do
  (cd "$run" && "${program[@]}" "${encoding[@]}" --format fhir --send "$base" etohdsmv.txt) \
    >/dev/null 2>"$work/send.err"
  status=$?
  check "$round send: exit status 0 (got $status)" [ "$status" -eq 0 ] || cat "$work/send.err"
  check "$round send: the server holds each report once, incomplete ones stopped and cancelled" \
    "${checker[@]}" server "$base" current
done
finish
