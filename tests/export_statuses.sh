#!/usr/bin/env bash
# The exporter's exit statuses and messages: 0 for a file of whole,
# consistent reports; 1 with a line naming each damaged or inconsistent
# report and stray bytes, the rest still exported; 2 for files it cannot
# read or write; 64 for usage errors.
#   export_statuses.sh LF|CRLF TESTS_DIR VERSION QUESTIONNAIRE -- EXPORTER...
here=$(dirname "$0")
. "$here/lib.sh"
parse_program "$@"
transcripts=$(cd "$2" && pwd)/transcripts
version=$3
questionnaire=("${program[@]:0:${#program[@]}-1}" "$4")
me=voruvezirud-export

new_workdir
run=$work/run
for name in typical all_yes_score_11 mild_score_2; do
  with_line_ends "$transcripts/$name/report" >>"$run/etohdsmv.txt"
done
good=$work/good.txt
cp "$run/etohdsmv.txt" "$good"

# Runs the exporter in the run folder: status, out and err.
export_in_run() { run_in "$run" "$@"; }

expect_status() {
  check "$1: exit status is $2 (got $status)" [ "$status" -eq "$2" ] || head -n 5 "$work/err"
}

# The line and byte offset where a file's byte count n is: its end.
place_after() {
  echo "line $(($(tr -cd '\n' <"$1" | wc -c) + 1)), byte $(wc -c <"$1")"
}

# Whole and consistent: 0, nothing on standard error, and the default
# file name in the current folder.
export_in_run
expect_status "good file" 0
check "good file: nothing on standard error" [ ! -s "$work/err" ]
check "table: one line per report" [ "$(grep -c 'Anna Berg' "$work/out")" -eq 3 ]
check "table: the summary counts them" grep -q '^reports: *3' "$work/out"
for severity in moderate severe mild; do
  check "table: shows $severity" grep -q "Anna Berg .* $severity" "$work/out"
done
cp "$work/out" "$work/table"
(cd "$run" && "${program[@]}" - <"$good") >"$work/out" 2>"$work/err"
same_bytes "standard input reads like the file" "$work/table" "$work/out"

# Stray bytes before and between reports, and a report cut in its last
# name: each named, the whole reports still exported.
{ printf 'junk'; cat "$good"; printf 'x'; } >"$run/etohdsmv.txt"
with_line_ends "$transcripts/typical/report" | head -c 20 >>"$run/etohdsmv.txt"
export_in_run --format csv
expect_status "damaged file" 1
check "damaged file: three reports exported" [ "$(wc -l <"$work/out")" -eq 4 ]
{ printf 'junk'; cat "$good"; } >"$work/before-x"
cp "$run/etohdsmv.txt" "$work/all"
{
  echo "$me: etohdsmv.txt: line 1, byte 0: 4 bytes that belong to no report"
  echo "$me: etohdsmv.txt: $(place_after "$work/before-x"): 1 byte that belongs to no report"
  echo "$me: etohdsmv.txt: $(place_after "$work/all"): report 4 is damaged: expected \"AST NAME:  \""
} >"$work/expected-err"
same_bytes "damaged file: the messages" "$work/expected-err" "$work/err"

# A score that does not agree with the answers or the verdict: exported
# as it stands, marked inconsistent.
perl -pe 's/score is:  4  Out/score is:  9  Out/' "$good" >"$run/etohdsmv.txt"
export_in_run --format csv
expect_status "inconsistent report" 1
row=$(sed -n 2p "$work/out" | tr -d '\r' | cut -d, -f1-24)
check "inconsistent report: exported with its stated score" [ "${row#*,*,*,*,*,*,*,*,*,*,*,*,*,*,*,*,*,*,}" = "9,moderate,303.90,F10.20,true,false" ]
grep -n 'score is:  9' "$run/etohdsmv.txt" >"$work/hit"
score_line=$(cut -d: -f1 "$work/hit")
score_byte=$(($(grep -bo 'score is:  9' "$run/etohdsmv.txt" | cut -d: -f1) + 11))
{
  echo "$me: etohdsmv.txt: line $score_line, byte $score_byte: report 1 is inconsistent: it states the score 9 but has 4 'y' answers"
} >"$work/expected-err"
head -n 1 "$work/err" >"$work/err-first"
same_bytes "inconsistent report: the score's message" "$work/expected-err" "$work/err-first"
check "inconsistent report: the verdict's message" \
  grep -q "report 1 is inconsistent: its verdict line is not the one for the score 9\$" "$work/err"

# Words in a code page: converted when named, inconsistent when not valid in
# the encoding given.
rm "$run/etohdsmv.txt"
printf '13/12/2026\nZo\xeb\nM\xfcller\n02/05/1980\ny\nn\ny\nn\nn\ny\nn\nn\nn\ny\nn\n' >"$work/cp1252"
(cd "$run" && "${questionnaire[@]}" <"$work/cp1252" >/dev/null 2>&1)
export_in_run --format csv --encoding CP1252
expect_status "CP1252 words" 0
check "CP1252 words: converted to UTF-8" grep -q "^1,1,0,13/12/2026,Zoë,Müller,02/05/1980," "$work/out"
export_in_run --format csv --encoding UTF-8
expect_status "CP1252 words read as UTF-8" 1
check "CP1252 words read as UTF-8: kept as escapes" grep -qF ',Zo\xEB,M\xFCller,' "$work/out"
check "CP1252 words read as UTF-8: named" \
  grep -q "^$me: etohdsmv.txt: line 1, byte 15: report 1 is inconsistent: its first name is not valid UTF-8\$" "$work/err"

# Control characters typed into a word (an arrow key's escape, say) are
# shown in the table by their value: as they are, they would move the
# reader's cursor.
rm "$run/etohdsmv.txt"
printf '13/12/2026\nAn\033[Ana\nBe\001rg\177\n02/05/1980\ny\nn\ny\nn\nn\ny\nn\nn\nn\ny\nn\n' >"$work/controls"
(cd "$run" && "${questionnaire[@]}" <"$work/controls" >/dev/null 2>&1)
export_in_run
expect_status "control characters" 0
check "control characters: shown by value in the table" \
  grep -qF ' An\x1B[Ana Be\x01rg\x7F ' "$work/out"
check "control characters: none reaches the table" \
  [ "$(tr -d '\n\r' <"$work/out" | tr -d '[:print:]' | wc -c)" -eq 0 ]

# C1 control characters (U+0080 to U+009F) are named like C0 ones: under
# ISO-8859-1 the byte 0x9B is the 8-bit CSI, which some terminals act on.
rm "$run/etohdsmv.txt"
printf '13/12/2026\nZo\x9Bx\nBerg\n02/05/1980\ny\nn\ny\nn\nn\ny\nn\nn\nn\ny\nn\n' >"$work/c1"
(cd "$run" && "${questionnaire[@]}" <"$work/c1" >/dev/null 2>&1)
export_in_run --encoding ISO-8859-1
expect_status "a C1 control character" 0
check "a C1 control character: shown by value in the table" grep -qF ' Zo\x9Bx Berg ' "$work/out"
check "a C1 control character: none reaches the table" \
  [ "$(LC_ALL=C grep -c $'\xC2[\x80-\x9F]' "$work/out")" -eq 0 ]
# The five bytes that CP1252 leaves undefined are not valid CP1252, on
# Windows as under iconv, so that the file reads the same on both.
rm "$run/etohdsmv.txt"
printf '13/12/2026\na\x81\x8D\x8F\x90\x9Dz\nBerg\n02/05/1980\ny\nn\ny\nn\nn\ny\nn\nn\nn\ny\nn\n' >"$work/cp1252-gaps"
(cd "$run" && "${questionnaire[@]}" <"$work/cp1252-gaps" >/dev/null 2>&1)
export_in_run --format csv --encoding CP1252
expect_status "bytes that CP1252 leaves undefined" 1
check "bytes that CP1252 leaves undefined: named" \
  grep -qF ',a\x81\x8D\x8F\x90\x9Dz,Berg,' "$work/out"
check "bytes that CP1252 leaves undefined: the report is inconsistent" \
  grep -qx "$me: etohdsmv.txt: line 1, byte 14: report 1 is inconsistent: its first name is not valid CP1252" "$work/err"
if [ "$line_end" = LF ]; then
  # glibc's UCS-4 converter gives code points past U+10FFFF as 5- and
  # 6-byte sequences that are no UTF-8: every format stays valid UTF-8.
  rm "$run/etohdsmv.txt"
  printf '13/12/2026\n\0\0\0A\x7F\xFF\xFF\xFF\nBerg\n02/05/1980\ny\nn\ny\nn\nn\ny\nn\nn\nn\ny\nn\n' >"$work/ucs4"
  (cd "$run" && "${questionnaire[@]}" <"$work/ucs4" >/dev/null 2>&1)
  for format in table csv fhir; do
    export_in_run --format "$format" --encoding UCS-4
    expect_status "UCS-4 past U+10FFFF as $format" 1
    check "UCS-4 past U+10FFFF as $format: valid UTF-8" \
      python3 -c 'import sys; open(sys.argv[1], "rb").read().decode("utf-8")' "$work/out"
  done
  check "UCS-4 past U+10FFFF: the FHIR output is JSON" \
    python3 -c 'import json, sys; json.load(open(sys.argv[1], encoding="utf-8"))' "$work/out"
  check "UCS-4 past U+10FFFF: the character's bytes named" grep -qF '"A\\x7F\\xFF\\xFF\\xFF"' "$work/out"
fi

# Usage errors: 64 and one line; files that cannot be read or written: 2
# and one line.
cp "$good" "$run/etohdsmv.txt"
# An option with nothing after its '=' must not take the next argument as
# its value: "--output= other.txt" would overwrite other.txt.
cp "$good" "$run/other.txt"
for args in "--format xml" "--no-such-option" "one.txt two.txt" "--encoding NO-SUCH-ENCODING" "--output" \
  "--output= other.txt" "--format= csv" "--encoding= UTF-8"; do
  # shellcheck disable=SC2086
  export_in_run $args
  expect_status "usage error $args" 64
  check "usage error $args: says so" grep -q "^$me: " "$work/err"
  check "usage error $args: writes no output" [ ! -s "$work/out" ]
done
# CLI11's refusals in the exporter's own words, not CLI11's capitalised
# ones ("Value 0 not in range 1 to 3600"), each followed by the pointer to
# --help.
while IFS='|' read -r expected args; do
  # The arguments as a shell reads them, so that '' is an empty one.
  eval "set -- $args"
  export_in_run "$@"
  expect_status "usage error $args" 64
  check "usage error $args: says '$expected'" \
    grep -qxF "$me: $expected" "$work/err"
  check "usage error $args: points to --help" \
    grep -qxF "Run '$me --help' for the options." "$work/err"
done <<'EOF'
--deadline: '0' is not a whole number from 1 to 3600|--send http://127.0.0.1:9 --deadline 0
--bundle-entries: 'x' is not a whole number from 4 to 1073741824|--bundle-entries x
--no-such-option: no such option|--no-such-option
two.txt: not expected: the report file is named already|one.txt two.txt
--output: needs a value|--output
--format: is given more than once|--format csv --format table
--version: takes no value|--version=x
--version: takes no value|--version=0
--help: takes no value|--help=0
--send: an empty URL|--format fhir --send ''
--ca-file: an empty file name|--format fhir --send http://127.0.0.1:9 --ca-file ''
--state: an empty file name|--format fhir --send http://127.0.0.1:9 --state ''
--client-id: an empty value|--format fhir --send http://127.0.0.1:9 --client-id ''
--page-date: an empty value|--format html --page-date ''
--format: an empty value|--format ''
FILE: an empty file name|''
FILE: an empty file name|-- ''
--deadline: '0x10' is not a whole number from 1 to 3600|--send http://127.0.0.1:9 --deadline 0x10
--bundle-bytes: '+5' is not a whole number from 1 to 1099511627776|--bundle-bytes +5
EOF
# A number is read as decimal however it is written: 020000 is twenty
# thousand, not octal 8192, under which a report's entries (over 9,000 bytes)
# would not fit and be left out.
for n in 020000 20000; do
  export_in_run --format fhir --output-dir "$work/bundles$n" --bundle-bytes "$n" etohdsmv.txt
  expect_status "--bundle-bytes $n" 0
done
bundles() { find "$work/bundles$1" -name 'bundle-*.json' | wc -l; }
check "--bundle-bytes 020000 splits as 20000 does ($(bundles 020000) and $(bundles 20000) Bundles)" \
  [ "$(bundles 020000)" -eq "$(bundles 20000)" ]
same_bytes "usage error --output= other.txt: other.txt is untouched" "$good" "$run/other.txt"
# An encoding's name is printable ASCII: one with any other byte is refused
# before it can reach a message or an export, which once aborted the FHIR
# export of a word that was not UTF-8, leaving its temporary file behind.
printf '01/03/2025\nK\377m\nPark\n03/03/1983\nyyynnnnnnnn\n' |
  (cd "$run" && "${questionnaire[@]}" >/dev/null 2>&1)
export_in_run --format fhir --encoding $'UTF-8\xff' --output bad-name.json
expect_status "an encoding name with a byte that is not ASCII" 64
# Windows passes the byte as a letter of the ANSI code page, which it shows.
if [ "$line_end" = LF ]; then
  check "an encoding name with a byte that is not ASCII: named with the byte shown as \\xFF" \
    grep -qxF "$me: unknown encoding \"UTF-8\\xFF\"" "$work/err"
else
  check "an encoding name with a byte that is not ASCII: named" \
    grep -q "^$me: unknown encoding \"UTF-8" "$work/err"
fi
check "an encoding name with a byte that is not ASCII: no file left" \
  bash -c "! ls '$run' | grep -q '^bad-name'"
cp "$good" "$run/etohdsmv.txt"
export_in_run --output ''
expect_status "an empty --output" 64
check "an empty --output: says so" grep -q "^$me: --output" "$work/err"
check "an empty --output: writes nothing to standard output" [ ! -s "$work/out" ]
export_in_run missing.txt
expect_status "missing file" 2
if [ "$line_end" = LF ]; then
  check "missing file: named with the reason" grep -qx "$me: missing.txt: No such file or directory" "$work/err"
else
  check "missing file: named with the reason" grep -q "^$me: missing.txt: ." "$work/err"
fi
mkdir "$run/folder"
export_in_run folder
expect_status "a folder" 2
check "a folder: named" grep -q "^$me: folder: ." "$work/err"
export_in_run --output no-such-folder/out.csv
expect_status "unwritable --output" 2
check "unwritable --output: named" grep -q "^$me: no-such-folder/out.csv: ." "$work/err"
cp "$run/etohdsmv.txt" "$work/before-output"
export_in_run --output ./etohdsmv.txt
expect_status "--output naming the report file" 2
check "--output naming the report file: named" \
  grep -qx "$me: ./etohdsmv.txt: is the report file being read" "$work/err"
same_bytes "--output naming the report file: the file is untouched" "$work/before-output" "$run/etohdsmv.txt"
# Wine gives no file information for a redirected standard output, so this
# runs on Linux only.
if [ "$line_end" = LF ]; then
  (cd "$run" && "${program[@]}" --format csv >>etohdsmv.txt 2>"$work/err")
  status=$?
  expect_status "standard output appending to the report file" 2
  check "standard output appending to the report file: named" \
    grep -qx "$me: standard output: is the report file being read" "$work/err"
  same_bytes "standard output appending to the report file: the file is untouched" "$work/before-output" "$run/etohdsmv.txt"
fi
if [ "$line_end" = LF ]; then
  export_in_run --output /dev/full
  expect_status "--output on a full disk" 2
  check "--output on a full disk: named" grep -qx "$me: /dev/full: No space left on device" "$work/err"
  (cd "$run" && "${program[@]}" >/dev/full 2>"$work/err")
  status=$?
  expect_status "standard output on a full disk" 2
  check "standard output on a full disk: named with the reason" \
    grep -qx "$me: standard output: No space left on device" "$work/err"
  # Standard input that cannot be read is named before anything is written.
  for stdin in closed folder; do
    if [ "$stdin" = closed ]; then
      export_in_run --format csv - <&-
    else
      export_in_run --format csv - <"$run/folder"
    fi
    expect_status "standard input $stdin" 2
    check "standard input $stdin: named" grep -q "^$me: standard input: ." "$work/err"
    check "standard input $stdin: writes no output" [ ! -s "$work/out" ]
  done
  # A device is no report file, and one that never ends would be read for
  # ever; a FIFO would wait for a writer that never comes, in every mode; a
  # socket cannot be read at all. Each is refused at once with what it is; a
  # pipe named as a file (the shell's own, with its writer) still reads.
  mkfifo "$work/fifo"
  python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' "$work/socket"
  while read -r special kind options; do
    (cd "$run" && timeout 20 "${program[@]}" $options "$special") >"$work/out" 2>"$work/err"
    status=$?
    expect_status "$special $options" 2
    check "$special $options: named" grep -qx "$me: $special: is a $kind, not a report file" "$work/err"
  done <<SPECIAL
/dev/zero device
/dev/null device
$work/fifo FIFO
$work/fifo FIFO --format csv --output $work/out.csv
$work/fifo FIFO --format fhir --output-dir $work/bundles
$work/socket socket
SPECIAL
  (cd "$run" && "${program[@]}" <(cat "$good")) >"$work/out" 2>"$work/err"
  status=$?
  expect_status "a pipe named as a file" 0
  same_bytes "a pipe named as a file reads like the file" "$work/table" "$work/out"
else
  # Windows' device NUL, which any folder names, is no report file either.
  (cd "$run" && timeout 60 "${program[@]}" NUL) >"$work/out" 2>"$work/err-raw"
  status=$?
  tr -d '\r' <"$work/err-raw" >"$work/err"
  expect_status "NUL" 2
  check "NUL: named" grep -qx "$me: NUL: is a device, not a report file" "$work/err"
fi

# Standard output closed: the report file must not be taken for it.
(cd "$run" && "${program[@]}" >&- 2>"$work/err-raw")
status=$?
tr -d '\r' <"$work/err-raw" >"$work/err"
expect_status "standard output closed" 2
check "standard output closed: named" grep -qx "$me: standard output: is closed" "$work/err"

export_in_run --help
expect_status "--help" 0
check "--help names the formats" grep -q "table" "$work/out"
check "--help names the exit statuses" grep -q "Exit status" "$work/out"
export_in_run --version
expect_status "--version" 0
check "--version" [ "$(tr -d '\r' <"$work/out")" = "$me $version" ]

# Reports appended while the exporter reads: under the shared lock each is
# either wholly seen or not at all.
cp "$good" "$run/etohdsmv.txt"
(for _ in $(seq 15); do
  (cd "$run" && "${questionnaire[@]}" <"$transcripts/typical/input" >/dev/null 2>&1)
done) &
writer=$!
torn=0
while kill -0 "$writer" 2>/dev/null; do
  export_in_run --format csv
  [ "$status" -eq 0 ] || { torn=$((torn + 1)); head -n 3 "$work/err"; }
done
wait "$writer"
export_in_run --format csv
check "appends while reading: no export saw a torn report ($torn did)" [ "$torn" -eq 0 ]
check "appends while reading: all 18 reports at the end" [ "$(wc -l <"$work/out")" -eq 19 ]
finish
