#!/usr/bin/env bash
# Corrections beside a report file: the correct command checks each one and
# adds it whole, the report file is never written, every format shows the
# corrected words (CSV the typed ones beside them), a void leaves its report
# out (FHIR takes it back as entered in error), a merge makes two typed
# records one client and a distinct line keeps two apart, a bad line is named with its place (status 1) and a corrections file
# that cannot be trusted is refused (status 2).
#   corrections.sh LF|CRLF TESTS_DIR -- EXPORTER...
here=$(dirname "$0")
. "$here/lib.sh"
parse_program "$@"
transcripts=$(cd "$2" && pwd)/transcripts
me=voruvezirud-export

new_workdir
run=$work/run
names=(typical all_yes_score_11 mild_score_2 appends_after_previous_report)
for name in "${names[@]}"; do
  with_line_ends "$transcripts/$name/report" >>"$run/etohdsmv.txt"
done
# The keys: 12 hex digits of the SHA-256 of each report with LF line ends,
# and of the client's three words as netstrings.
key_of() { sha256sum "$transcripts/$1/report" | cut -c1-12; }
typical=$(key_of typical)
severe=$(key_of all_yes_score_11)
mild=$(key_of mild_score_2)
carl=$(key_of appends_after_previous_report)
anna=$(printf '4:Anna,4:Berg,10:02/05/1980,' | sha256sum | cut -c1-12)
sum_before=$(sha256sum <"$run/etohdsmv.txt")
export VORUVEZIRUD_CORRECTION_DATE=04/01/2027
encoding=(--encoding UTF-8)

# Runs the exporter in the run folder: status, out and err.
in_run() { run_in "$run" "$@"; }
expect_status() {
  check "$1: exit status is $2 (got $status)" [ "$status" -eq "$2" ] || head -n 5 "$work/err"
}
corrections=$run/etohdsmv.txt.corrections
lacks() { ! grep -q "$1" "$2"; }

# Corrections that do not check are refused and write nothing.
while IFS='|' read -r what args; do
  eval "set -- $args"
  in_run correct "$@" --by "Dr Ruth Ellis" --reason "typed wrong"
  expect_status "refused: $what" 2
  check "refused: $what: nothing written" [ ! -e "$corrections" ]
  check "refused: $what: one line" [ "$(wc -l <"$work/err")" -eq 1 ]
done <<CASES
a key that names no report|void report:000000000000
a key that names no client|birth-date client:$typical 02/05/1981
a date that is no date|assessment-date report:$typical 31/02/2026
a date typed short|birth-date report:$typical 5/1/2026
a void of a client|void client:$anna
a name with a line end|last-name report:$typical $'Berg\nx'
no such kind|rename report:$typical x
nothing to withdraw|withdraw line:1
CASES
in_run correct void "report:$typical" --reason why
expect_status "no --by: a usage error" 64
check "no --by: nothing written" [ ! -e "$corrections" ]

# Three that check, each added as its own line.
in_run correct birth-date "client:$anna" 02/05/1981 --by "Dr Ruth Ellis" --reason "birth year" "${encoding[@]}"
expect_status "client's birth date" 0
check "said with its line" grep -qx "$me: etohdsmv.txt.corrections: line 1: birth-date added" "$work/err"
in_run correct last-name "report:$typical" "Bergström" --by "Dr Ruth Ellis" --reason "spelling" "${encoding[@]}"
expect_status "a report's last name" 0
in_run correct void "report:$severe" --by "Dr Ruth Ellis" --reason "another client's interview" "${encoding[@]}"
expect_status "void" 0
account=$(tr -d '\r' <"$corrections" | head -n 1 | cut -f2)
if [ "$line_end" = LF ]; then
  check "the account is the system's" [ "$account" = "$(id -un)" ]
  check "made private (0600)" [ "$(stat -c %a "$corrections")" = 600 ]
fi
printf '04/01/2027\t%s\tDr Ruth Ellis\tbirth-date\tclient:%s\t02/05/1981\tbirth year\n' "$account" "$anna" >"$work/line1"
check "the line as the guide states it" cmp -s <(tr -d '\r' <"$corrections" | head -n 1) "$work/line1"
check "three lines" [ "$(wc -l <"$corrections")" -eq 3 ]

# Every format shows them; the report file stays as it was.
in_run --format csv
expect_status "csv" 0
tr -d '\r' <"$work/out" >"$work/csv"
head -n 1 "$work/csv" >"$work/good-csv-header"
check "csv: the void left out" [ "$(wc -l <"$work/csv")" -eq 4 ]
check "csv: no row of the voided report" lacks ",$severe," "$work/csv"
check "csv: corrected words, typed ones and who" \
  grep -q "^1,1,0,13/12/2026,Anna,Bergström,02/05/1981,.*,$typical,$anna,,,,,,,,,,,Berg,Dr Ruth Ellis,$account,04/01/2027,spelling,02/05/1980,Dr Ruth Ellis,$account,04/01/2027,birth year$" "$work/csv"
check "csv: the client's line alone on its other report" \
  grep -q "^3,.*,Anna,Berg,02/05/1981,.*,$mild,$anna,,,,,,,,,,,,,,,,02/05/1980,Dr Ruth Ellis," "$work/csv"
check "csv: another client untouched" grep -q ",$carl,[0-9a-f]*,,,,,,,,,,,,,,,,,,,,$" "$work/csv"
in_run
expect_status "table" 0
tr -d '\r' <"$work/out" >"$work/table"
check "table: corrected, and says so" grep -q "Anna Bergström *02/05/1981 .*moderate  (corrected)$" "$work/table"
check "table: the void out of the counts" grep -q '^reports: *3' "$work/table"
check "table: and counted apart" grep -q '^voided: *1$' "$work/table"
in_run --format fhir
expect_status "fhir" 0
check "fhir: the corrected birth date" grep -q '"birthDate":"1981-05-02"' "$work/out"
check "fhir: the voided response and score taken back as entered in error" \
  [ "$(grep -o '"status":"entered-in-error"' "$work/out" | wc -l)" -eq 2 ]
check "fhir: and sent as updates" \
  [ "$(grep -o '"method":"PUT","url":"[A-Za-z]*?identifier=urn:voruvezirud:report[-a-z]*-sha256%7C'"$severe" "$work/out" | wc -l)" -eq 2 ]
check "the report file never written" [ "$(sha256sum <"$run/etohdsmv.txt")" = "$sum_before" ]

# The page counts from the corrected date: a date that is none is no
# longer flagged once a correction mends it.
sed 's#TODAYS DATE:  13/12/2026#TODAYS DATE:  31/02/2026#' "$transcripts/typical/report" >"$work/dates"
with_line_ends "$work/dates" >"$run/dates.txt"
dates=$(sha256sum "$work/dates" | cut -c1-12)
export VORUVEZIRUD_PAGE_DATE=20/03/2027
in_run --format html dates.txt
check "page: the typo's client to check" grep -q '<a href="#group-7">Check the record</a>: 1 client' "$work/out"
check "page: the typo named" grep -q "warning: report 1: its assessment date 31/02/2026 is not a calendar date" "$work/err"
in_run correct assessment-date "report:$dates" 13/12/2026 --report-file dates.txt --by "Dr Ruth Ellis" --reason "typo"
in_run --format html dates.txt
expect_status "page of the mended date" 0
check "page: no client to check once it is mended" lacks 'Check the record</a>: 1 client' "$work/out"
check "page: no warning" [ ! -s "$work/err" ]

# A withdrawal gives back what held before it.
in_run correct withdraw line:3 --by "Dr Ruth Ellis" --reason "it was hers" "${encoding[@]}"
expect_status "withdraw" 0
in_run --format csv
check "withdrawn void: the report back" grep -q ",$severe," "$work/out"

# Bad lines are named with their place; the others still apply.
cp "$corrections" "$work/good-corrections"
offset=$(wc -c <"$corrections")
lines=$(wc -l <"$corrections")
printf 'not a correction\n' >>"$corrections"
printf '04/01/2027\tx\ty\tvoid\treport:0123456789ab\t\tz\n' >>"$corrections"
in_run --format csv
expect_status "bad lines" 1
{
  echo "$me: etohdsmv.txt.corrections: line $((lines + 1)), byte $offset: the line has not 7 fields separated by tabs"
  echo "$me: etohdsmv.txt.corrections: line $((lines + 2)), byte $((offset + 17)): the key names no report"
} >"$work/expected-err"
same_bytes "bad lines: the messages" "$work/expected-err" "$work/err"
check "bad lines: the good ones still apply" grep -q "Bergström" "$work/out"
# A correction added after a cut-off line stays whole.
printf 'cut' >>"$corrections"
in_run correct first-name "report:$mild" Anne --by "Dr Ruth Ellis" --reason "typo" "${encoding[@]}"
expect_status "after a cut-off line" 0
in_run --format csv
check "after a cut-off line: it applies" grep -q "^3,.*,Anne,Berg," "$work/out"
cp "$work/good-corrections" "$corrections"

# A file that exists keeps its mode, as the shared folder's 0660 must.
if [ "$line_end" = LF ]; then
  chmod 660 "$corrections"
  in_run correct first-name "report:$mild" Anne --by "Dr Ruth Ellis" --reason "typo" "${encoding[@]}"
  expect_status "a shared file" 0
  check "a shared file keeps its mode 0660" [ "$(stat -c %a "$corrections")" = 660 ]
  cp "$work/good-corrections" "$corrections"
fi

# Corrections files that cannot be trusted are refused, nothing exported.
refused() {
  in_run "$@"
  expect_status "refused file: $*" 2
  check "refused file: $*: nothing written" [ ! -s "$work/out" ]
}
refused --corrections missing.corrections
cp "$corrections" "$work/kept"
refused --format csv --output etohdsmv.txt.corrections
check "the output may not be the corrections file" cmp -s "$corrections" "$work/kept"
in_run correct void "report:$typical" --corrections etohdsmv.txt --by "Dr Ruth Ellis" --reason "typo"
expect_status "a correction into the report file" 2
check "a correction into the report file: refused" grep -q "etohdsmv.txt: is the report file" "$work/err"
if [ "$line_end" = LF ]; then
  chmod o+w "$corrections"
  refused
  check "world-writable: the reason" grep -q "may be written by others than its owner and group" "$work/err"
  chmod o-w "$corrections"
  mkfifo "$run/fifo"
  refused --corrections fifo
  check "a FIFO: the reason" grep -q "is a FIFO, not a regular file" "$work/err"
fi
# Two typed records of one person (a birth date with its day and month
# swapped, interviewed later): merged, the later one survives unless the
# corrected dates or --keep say otherwise; kept apart, neither is flagged.
sed 's#TODAYS DATE:  13/12/2026#TODAYS DATE:  20/12/2026#; s#Birth:  02/05/1980#Birth:  05/02/1980#' \
  "$transcripts/all_yes_score_11/report" >"$work/swapped"
for file in "$transcripts/typical/report" "$work/swapped" "$transcripts/appends_after_previous_report/report"; do
  with_line_ends "$file" >>"$run/merge.txt"
done
swapped=$(printf '4:Anna,4:Berg,10:05/02/1980,' | sha256sum | cut -c1-12)
swapped_report=$(sha256sum "$work/swapped" | cut -c1-12)
carl_client=$(printf '4:Carl,4:Dahl,10:30/01/1975,' | sha256sum | cut -c1-12)
merges=$run/merge.txt.corrections
on_merge() { in_run correct "$@" --report-file merge.txt --by "Dr Ruth Ellis" --reason "one person" "${encoding[@]}"; }
while IFS='|' read -r what want args; do
  eval "set -- $args"
  on_merge "$@"
  expect_status "merge refused: $what" "$want"
  check "merge refused: $what: nothing written" [ ! -e "$merges" ]
done <<CASES
a key that names no client|2|merge client:$anna client:000000000000
a record merged with itself|2|merge client:$anna client:$anna
a report's key|2|merge report:$typical client:$anna
--keep naming neither record|64|merge client:$anna client:$swapped --keep client:$carl_client
--keep on another kind|64|distinct client:$anna client:$swapped --keep client:$anna
CASES
target_of() { tr -d '\r' <"$merges" | sed -n "$1p" | cut -f5,6; }
on_merge merge "client:$anna" "client:$swapped"
expect_status "merge" 0
check "merge: the later record survives" [ "$(target_of 1)" = "client:$swapped	client:$anna" ]
on_merge merge "client:$swapped" "client:$anna"
expect_status "merge of one client" 2
check "merge of one client: said" grep -q "are one client by a merge already" "$work/err"
on_merge withdraw line:1
on_merge assessment-date "report:$typical" 21/12/2026
on_merge merge "client:$swapped" "client:$anna"
expect_status "merge after a date's correction" 0
check "merge: by the corrected date, the other survives" [ "$(target_of 4)" = "client:$anna	client:$swapped" ]
on_merge withdraw line:4
on_merge merge "client:$anna" "client:$swapped" --keep "client:$anna"
check "merge: --keep chooses" [ "$(target_of 6)" = "client:$anna	client:$swapped" ]
in_run --format csv merge.txt
expect_status "merged csv" 0
tr -d '\r' <"$work/out" >"$work/csv"
check "merged csv: the header as it was" [ "$(head -n 1 "$work/csv")" = "$(tr -d '\r' <"$work/good-csv-header")" ]
check "merged csv: the merged-away report under the survivor, its typed birth date kept" \
  grep -q "^2,.*,Anna,Berg,02/05/1980,.*,$swapped_report,$anna,,,,,,,,,,,,,,,,05/02/1980,Dr Ruth Ellis,[^,]*,04/01/2027,one person$" "$work/csv"
check "merged csv: the survivor's words its own" grep -q "^1,1,0,21/12/2026,Anna,Berg,02/05/1980,.*,$typical,$anna,13/12/2026,[^,]*,[^,]*,04/01/2027,one person,,,,,,,,,,,,,,,$" "$work/csv"
in_run merge.txt
tr -d '\r' <"$work/out" >"$work/table"
check "merged table: corrected" grep -q "Anna Berg *02/05/1980 .*severe  (corrected)$" "$work/table"
in_run --format html merge.txt
check "merged page: one section for Anna" [ "$(grep -c '<section class="client" id="c-' "$work/out")" -eq 2 ]
check "merged page: no possible duplicate" lacks "Possibly the same person" "$work/out"
in_run --format fhir merge.txt
check "merged FHIR: the merged-away Patient inactive, replaced by the survivor" \
  grep -q "\"value\":\"$(printf '4:Anna,4:Berg,10:05/02/1980,' | sha256sum | cut -d' ' -f1)\"}\],\"active\":false,.*\"type\":\"replaced-by\"" "$work/out"
on_merge distinct "client:$anna" "client:$swapped"
expect_status "distinct of one client" 2
on_merge withdraw line:6
on_merge distinct "client:$anna" "client:$swapped"
expect_status "distinct" 0
in_run --format html merge.txt
check "kept apart: two sections" [ "$(grep -c '<section class="client" id="c-' "$work/out")" -eq 3 ]
check "kept apart: not flagged as one person" lacks "Possibly the same person" "$work/out"
on_merge withdraw line:8
in_run --format html merge.txt
check "distinct withdrawn: flagged again" grep -q "Possibly the same person" "$work/out"

head -c $((16 * 1024 * 1024 + 1)) /dev/zero >"$run/huge"
refused --corrections huge
check "over 16 MiB: the reason" grep -q "larger than 16 MiB" "$work/err"
check "the report file never written" [ "$(sha256sum <"$run/etohdsmv.txt")" = "$sum_before" ]

finish
