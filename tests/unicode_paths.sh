#!/usr/bin/env bash
# Files in folders named in Polish and Greek letters, which the ANSI code
# page of Wine's default locale (1252) lacks, and in Western letters that it
# has: the questionnaire's save in such a current folder; the exporter's
# report file, --output, --output-dir, --state, token, key, secret and CA
# files in them; and its messages naming them as they are, in UTF-8 to a
# file and as themselves on a console. On Linux a name is its bytes, and the
# same checks hold.
#   unicode_paths.sh LF|CRLF TESTS_DIR QUESTIONNAIRE -- EXPORTER...
here=$(dirname "$0")
. "$here/lib.sh"
parse_program "$@"
typical=$2/transcripts/typical
questionnaire=("${program[@]:0:${#program[@]}-1}" "$3")
me=voruvezirud-export

new_workdir
east="Berichte łódź Ω"
west="Zoë Ærø"
mkdir "$work/$east" "$work/$west" "$work/plain"

# Runs the exporter in $work with the arguments (relative paths: Windows
# takes "/tmp/..." for an option); its status, and standard error without
# CRs in "$work/err".
export_here() {
  (cd "$work" && exec "${program[@]}" "$@") >"$work/out" 2>"$work/err-raw"
  status=$?
  tr -d '\r' <"$work/err-raw" >"$work/err"
}

# Checks the case $1 ended with status $2, showing what it said otherwise.
expect_status() {
  check "$1: exit status $2 (got $status)" [ "$status" -eq "$2" ] || head -n 5 "$work/err"
}

# --- The questionnaire in a folder of such a name ---------------------------
(cd "$work/$east" && "${questionnaire[@]}" <"$typical/input" >/dev/null 2>"$work/err")
status=$?
expect_status "interview in '$east'" 0
with_line_ends "$typical/report" >"$work/expected-report"
same_bytes "the report saved in '$east'" "$work/expected-report" "$work/$east/etohdsmv.txt"
cp "$work/expected-report" "$work/plain/etohdsmv.txt"

# --- The report file and --output -------------------------------------------
export_here --format csv plain/etohdsmv.txt
cp "$work/out" "$work/expected.csv"
export_here --format csv --output "$east/out.csv" "$east/etohdsmv.txt"
expect_status "report file and --output in '$east'" 0
same_bytes "--output in '$east'" "$work/expected.csv" "$work/$east/out.csv"

# A file that is not there is named as it was given.
export_here "$east/missing.txt"
expect_status "a missing report file in '$east'" 2
line=$(head -n 1 "$work/err")
check "the missing file named as given (got '$line')" \
  [ "${line#"$me: $east/missing.txt: "}" != "$line" ]

# The same on a console, where Windows would show UTF-8's bytes in the
# console's code page: the pseudo-terminal of script(1) is Wine's console.
if command -v script >/dev/null; then
  printf -v command '%q ' "${program[@]}" "$west/missing.txt"
  (cd "$work" && script -qec "$command </dev/null >/dev/null" /dev/null) \
    >"$work/console" 2>&1
  check "the missing file named as given on a console" \
    grep -qF "$me: $west/missing.txt: " "$work/console" || head -n 3 "$work/console"
  # The questionnaire's copy of a report that it could not save keeps the
  # typed words in the console's code page (437 under Wine, where 0x89 is
  # ë), apart from the message before it.
  if [ "$line_end" = CRLF ]; then
    mkdir -p "$work/$east/unsaved/etohdsmv.txt"
    sed 's/^Anna$/Zo\x89/' "$typical/input" >"$work/input-cp437"
    printf -v command '%q ' "${questionnaire[@]}"
    printf -v input '%q' "$work/input-cp437"
    (cd "$work/$east/unsaved" && script -qec "$command <$input >/dev/null" /dev/null) \
      >"$work/console" 2>&1
    check "an unsaved report on a console: the message" \
      grep -qF "voruvezirud: could not save the report to etohdsmv.txt: " "$work/console"
    check "an unsaved report on a console: the copy as typed" \
      grep -qF "FIRST NAME:  Zoë" "$work/console" || grep -a "FIRST NAME" "$work/console"
  fi
else
  echo "skipped: the message on a console (no script(1))"
fi

# --- --output-dir ------------------------------------------------------------
bundles="$east/Bündel Ω"
export_here --format fhir --output-dir "$bundles" "$east/etohdsmv.txt"
expect_status "--output-dir '$bundles'" 0
check "--output-dir: the Bundle in '$bundles'" [ -s "$work/$bundles/bundle-000001.json" ]
# Its names are read: a second export finds the first one's Bundle.
export_here --format fhir --output-dir "$bundles" "$east/etohdsmv.txt"
expect_status "--output-dir '$bundles' again" 2
line=$(head -n 1 "$work/err")
check "--output-dir again: the earlier Bundle named (got '$line')" \
  [ "$line" = "$me: $bundles: already holds the Bundles of an earlier export (bundle-000001.json ...): remove them, or name another folder" ]

# --- --send's files: CA, token, state, key and secret -----------------------
make_test_tls
: >"$work/server.log"
start_test_server "$work/server.out" "$work/server.err" \
  python3 "$here/fhir/hostile_server.py" "$work/server.log" "$work/server.key" "$work/server.pem"
read -r base _ tls_base <<<"$base"
cp "$work/ca.pem" "$work/$west/ca.pem"
cp "$work/server.key" "$work/$east/key.pem"
printf 'token-%s\n' "$RANDOM" >"$work/$east/token"
printf 'secret-%s\n' "$RANDOM" >"$work/$west/secret"

export_here --format fhir --send "$tls_base/takes/fhir" --ca-file "$west/ca.pem" \
  --token-file "$east/token" --state "$east/state" "$east/etohdsmv.txt"
expect_status "--ca-file in '$west', token and state in '$east'" 0
check "--state: written in '$east'" [ -s "$work/$east/state" ]
cp "$work/server.log" "$work/server.log.before"
# The state is read back: the second send has nothing new to send.
export_here --format fhir --send "$tls_base/takes/fhir" --ca-file "$west/ca.pem" \
  --token-file "$east/token" --state "$east/state" "$east/etohdsmv.txt"
expect_status "--state in '$east' read back" 0
check "--state read back: nothing sent again" cmp -s "$work/server.log" "$work/server.log.before"

export_here --format fhir --send "$base/takes/fhir" --client-id voruvezirud \
  --key-id test-key --private-key "$east/key.pem" "$east/etohdsmv.txt"
expect_status "--private-key in '$east'" 0
export_here --format fhir --send "$base/takes/fhir" --client-id voruvezirud \
  --client-secret-file "$west/secret" "$east/etohdsmv.txt"
expect_status "--client-secret-file in '$west'" 0
check "the token endpoint got the key's assertion and the secret" \
  [ "$(grep -oE 'takes token (assertion|basic)$' "$work/server.log" | tr '\n' ' ')" = "takes token assertion takes token basic " ]

finish
