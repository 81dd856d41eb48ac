#!/usr/bin/env bash
# Corrections on a FHIR server (tests/fhir's server.mjs, in memory): sent
# again after a correction, a report updates what the server holds and is
# never stored twice; a voided one is taken back as entered in error; a
# withdrawn void gives the report back as it was; a merge leaves one active
# Patient linked to the other, with the responses of both, and its
# withdrawal gives each its own again. Each send is nightly's,
# with --state: it sends again, of the reports sent before, exactly those
# that a new correction is about, and a state without the corrections'
# digest (an earlier version's) has them all sent once.
#   corrections_fhir.sh LF|CRLF TESTS_DIR LOCK_HOLDER -- EXPORTER...
# LOCK_HOLDER runs behind the exporter's emulator.
here=$(dirname "$0")
. "$here/lib.sh"
parse_program "$@"
holder=("${program[@]:0:${#program[@]}-1}" "$3")
transcripts=$(cd "$2" && pwd)/transcripts
need_node_package "$here/fhir" @medplum/fhir-router "the FHIR server"

new_workdir
run=$work/run
for name in typical all_yes_score_11 mild_score_2 appends_after_previous_report; do
  with_line_ends "$transcripts/$name/report" >>"$run/etohdsmv.txt"
done
severe=$(sha256sum "$transcripts/all_yes_score_11/report" | cut -d' ' -f1)
anna=$(printf '4:Anna,4:Berg,10:02/05/1980,' | sha256sum | cut -d' ' -f1)
export VORUVEZIRUD_CORRECTION_DATE=04/01/2027 VORUVEZIRUD_FHIR_TOKEN=t
start_test_server "$work/server.out" "$work/server.err" node "$here/fhir/server.mjs"

# Sends with the state, and checks how many reports the server was sent
# (its own log of each transaction) and how many Bundles.
send() {
  local logged
  logged=$(wc -l <"$work/server.err")
  (cd "$run" && "${program[@]}" --format fhir --send "$base" --state state) >/dev/null 2>"$work/err"
  local status=$?
  check "$1: sent, status 0 (got $status)" [ "$status" -eq 0 ] || head -n 5 "$work/err"
  local reports
  reports=$(tail -n +$((logged + 1)) "$work/server.err" |
    sed -n 's/^transaction [0-9]*: [0-9]* entries, \([0-9]*\) reports$/\1/p' | paste -sd+ | sed 's/^$/0/' | bc)
  check "$1: the server got $2 reports (got $reports)" [ "$reports" = "$2" ] || cat "$work/err"
}
# How many versions the server keeps of the QuestionnaireResponse of a
# report file's report.
versions() {
  local id
  id=$(curl -s "$base/QuestionnaireResponse?identifier=urn:voruvezirud:report-sha256|$1" |
    python3 -c "import json,sys; print(json.load(sys.stdin)['entry'][0]['resource']['id'])")
  curl -s "$base/QuestionnaireResponse/$id/_history" | python3 -c "import json,sys; print(len(json.load(sys.stdin).get('entry',[])))"
}
correct() {
  (cd "$run" && "${program[@]}" correct "$@" --by "Dr Ruth Ellis" --reason why --encoding UTF-8) 2>"$work/err"
  check "correct $1: status 0" [ "$?" -eq 0 ] || cat "$work/err"
}
# What the server holds: TYPE and a search, printed as PYTHON's value of
# the Bundle b that the search gives.
held() {
  curl -s "$base/$1?$2" | python3 -c "import json,sys; b=json.load(sys.stdin); r=[e['resource'] for e in b.get('entry',[])]; print($3)"
}
expect_held() {
  local got
  got=$(held "$2" "$3" "$4")
  check "$1 (expected $5, got $got)" [ "$got" = "$5" ]
}

send "as typed" 4
correct birth-date "client:${anna:0:12}" 02/05/1981
correct void "report:${severe:0:12}"
# Anna's three reports are sent again; Carl's is not.
send "corrected" 3
check "the send says why it sent them" grep -q "3 reports sent before were sent again for a new correction" "$work/err"
carl=$(sha256sum "$transcripts/appends_after_previous_report/report" | cut -d' ' -f1)
check "Carl's response left as it was" [ "$(versions "$carl")" = 1 ]
check "the voided response updated once" [ "$(versions "$severe")" = 2 ]
send "nothing new" 0
expect_held "one Patient for Anna, with the corrected birth date" Patient \
  "identifier=urn:voruvezirud:client-sha256|$anna" "[p.get('birthDate') for p in r]" "['1981-05-02']"
expect_held "two Patients in all" Patient "_count=100" "len(r)" 2
expect_held "each response once" QuestionnaireResponse "_count=100" "len(r)" 4
expect_held "the voided response entered in error" QuestionnaireResponse \
  "identifier=urn:voruvezirud:report-sha256|$severe" "[q['status'] for q in r]" "['entered-in-error']"
expect_held "the voided score entered in error" Observation \
  "identifier=urn:voruvezirud:report-score-sha256|$severe" "[o['status'] for o in r]" "['entered-in-error']"
expect_held "each score once" Observation "_count=100" "len(r)" 4
correct withdraw line:2
send "void withdrawn" 1
expect_held "the withdrawn void's response completed again" QuestionnaireResponse \
  "identifier=urn:voruvezirud:report-sha256|$severe" "[q['status'] for q in r]" "['completed']"
expect_held "its score final again" Observation \
  "identifier=urn:voruvezirud:report-score-sha256|$severe" "[o['status'] for o in r]" "['final']"
expect_held "still each response once" QuestionnaireResponse "_count=100" "len(r)" 4
send "nothing new again" 0
# A correction written while a send waits for the state (another send holds
# it) is one that this send reads: it is sent, and the next send has it.
hold_lock "$run" state.lock || exit 1
logged=$(wc -l <"$work/server.err")
(cd "$run" && "${program[@]}" --format fhir --send "$base" --state state) >/dev/null 2>"$work/waited" 4>&- &
waiter=$!
await_line "waiting for another send" "$work/waited"
correct last-name "report:${carl:0:12}" Dahlberg
exec 4>&-
wait "$waiter"; waited_status=$?
check "a send that waited: status 0 (got $waited_status)" [ "$waited_status" -eq 0 ] || cat "$work/waited"
wait "$holder_pid"
check "a send that waited sent the correction written meanwhile" grep -q "1 report sent before were sent again" "$work/waited" ||
  cat "$work/waited"
check "Carl's response updated" [ "$(versions "$carl")" = 2 ]
send "nothing new after the wait" 0
# An earlier version's state names the part sent but no corrections: each
# corrected report sent before is sent once, and then no more.
head -n 4 "$run/state" >"$work/state" && cat "$work/state" >"$run/state"
send "an earlier version's state" 4
send "after an earlier version's state" 0
expect_held "and still each response once" QuestionnaireResponse "_count=100" "len(r)" 4
# Anna typed with her birth date's day and month swapped, later: merged
# into her record, the new Patient is inactive and linked to hers, which
# links back, and its response and score are sent again under hers; the
# merge withdrawn, each Patient is itself again.
sed 's#TODAYS DATE:  13/12/2026#TODAYS DATE:  20/12/2026#; s#Birth:  02/05/1980#Birth:  05/02/1980#' \
  "$transcripts/all_yes_score_11/report" >"$work/swapped"
with_line_ends "$work/swapped" >>"$run/etohdsmv.txt"
swapped=$(printf '4:Anna,4:Berg,10:05/02/1980,' | sha256sum | cut -d' ' -f1)
swapped_report=$(sha256sum "$work/swapped" | cut -d' ' -f1)
send "a new record" 1
correct merge "client:${swapped:0:12}" "client:${anna:0:12}" --keep "client:${anna:0:12}"
send "merged" 1
patient="urn:voruvezirud:client-sha256|"
links="[(p.get('active'), [l['type'] for l in p.get('link', [])]) for p in r]"
expect_held "the survivor active, replacing the other" Patient "identifier=$patient$anna" "$links" "[(True, ['replaces'])]"
expect_held "the merged-away Patient inactive, replaced by it" Patient "identifier=$patient$swapped" "$links" "[(False, ['replaced-by'])]"
anna_id=$(held Patient "identifier=$patient$anna" "r[0]['id']")
swapped_id=$(held Patient "identifier=$patient$swapped" "r[0]['id']")
expect_held "the link names the survivor" Patient "identifier=$patient$swapped" "r[0]['link'][0]['other']['reference']" "Patient/$anna_id"
subjects="[x['subject']['reference'] for x in r]"
expect_held "the merged-away response under the survivor" QuestionnaireResponse \
  "identifier=urn:voruvezirud:report-sha256|$swapped_report" "$subjects" "['Patient/$anna_id']"
expect_held "and its score" Observation \
  "identifier=urn:voruvezirud:report-score-sha256|$swapped_report" "$subjects" "['Patient/$anna_id']"
expect_held "Anna's responses all under the survivor" QuestionnaireResponse "subject=Patient/$anna_id&_count=100" "len(r)" 4
expect_held "three Patients, none twice" Patient "_count=100" "len(r)" 3
expect_held "each response once, the new one too" QuestionnaireResponse "_count=100" "len(r)" 5
send "nothing new after the merge" 0
correct withdraw line:5
send "merge withdrawn" 1
expect_held "withdrawn: the survivor without its link" Patient "identifier=$patient$anna" "$links" "[(True, [])]"
expect_held "withdrawn: the other active again" Patient "identifier=$patient$swapped" "$links" "[(True, [])]"
expect_held "withdrawn: its response under its own Patient again" QuestionnaireResponse \
  "identifier=urn:voruvezirud:report-sha256|$swapped_report" "$subjects" "['Patient/$swapped_id']"
expect_held "withdrawn: still each response once" QuestionnaireResponse "_count=100" "len(r)" 5
# Two records kept apart change nothing on the server.
correct distinct "client:${anna:0:12}" "client:${swapped:0:12}"
send "kept apart" 0

finish
