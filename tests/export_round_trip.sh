#!/usr/bin/env bash
# The questionnaire writes the reports of many random interviews; the
# exporter reads them back as CSV, which Python's csv module reads, and as a
# FHIR Bundle, which the FHIR validator checks; every field must be what the
# interview gave.
#   export_round_trip.sh LF|CRLF TESTS_DIR QUESTIONNAIRE -- EXPORTER...
# The questionnaire runs behind the same emulator as the exporter.
here=$(dirname "$0")
. "$here/lib.sh"
parse_program "$@"
questionnaire=("${program[@]:0:${#program[@]}-1}" "$3")
interviews=${ROUND_TRIP_INTERVIEWS:-24}
seed=${ROUND_TRIP_SEED:-20261213}
# The Windows build's default is the console's code page; these words are
# UTF-8.
encoding=()
[ "$line_end" = CRLF ] && encoding=(--encoding UTF-8)

new_workdir
run=$work/run

# Each interview's input, and what it should come back as, in JSON lines.
python3 - "$work" "$interviews" "$seed" <<'EOF'
import json, random, sys
work, count, seed = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rng = random.Random(seed)
letters = "abcxyzABCXYZ019/-'\".,;éßŁżΩ中ğ"
def word():
    return "".join(rng.choice(letters) for _ in range(rng.randint(1, 12)))
previous = []
with open(f"{work}/expected.jsonl", "w", encoding="utf-8") as expected:
    for i in range(count):
        fields = [f"{rng.randint(1, 28):02d}/{rng.randint(1, 12):02d}/2026",
                  word(), word(), f"{rng.randint(1, 28):02d}/05/19{rng.randint(10, 99)}"]
        if i % 4 == 3:
            # A client assessed again, with the same words as before.
            fields[1:4] = previous[i - 2][1:4]
        if i % 6 == 5:
            # Dates that are no dates are kept as typed, never guessed.
            fields[0], fields[3] = "31/02/2026", rng.choice(["29/02/1999", "1980-05-02", word()])
        previous.append(fields)
        answers = [rng.choice("yyynnnYx1") for _ in range(11)]
        given = 4 + 11
        if i == count - 2:
            given = 4 + 5   # the input ends after the fifth answer
        if i == count - 1:
            given = 2       # ... or after the first name
        typed = (fields + answers)[:given]
        with open(f"{work}/input{i}", "w", encoding="utf-8", newline="\n") as f:
            f.write("".join(t + "\n" for t in typed))
        got = typed + [""] * (4 - min(given, 4)) + ["-"] * (15 - max(given, 4))
        expected.write(json.dumps(got, ensure_ascii=False) + "\n")
EOF

: >"$work/starts"
for ((i = 0; i < interviews; i++)); do
  stat -c %s "$run/etohdsmv.txt" 2>/dev/null >>"$work/starts" || echo 0 >>"$work/starts"
  (cd "$run" && "${questionnaire[@]}" <"$work/input$i" >/dev/null 2>&1)
done

(cd "$run" && "${program[@]}" "${encoding[@]}" --format csv) >"$work/csv" 2>"$work/stderr"
status=$?
check "exit status is 0 (got $status)" [ "$status" -eq 0 ]
check "nothing on standard error" [ ! -s "$work/stderr" ] || head -n 5 "$work/stderr"

(cd "$run" && "${program[@]}" "${encoding[@]}" --format csv --output "$work/csv-output" etohdsmv.txt)
status=$?
check "--output: exit status is 0 (got $status)" [ "$status" -eq 0 ]
same_bytes "--output holds what standard output does" "$work/csv" "$work/csv-output"

check "every field read back is what the interview gave" \
  python3 "$here/check_export.py" csv "$work/expected.jsonl" "$work/starts" \
  "$run/etohdsmv.txt" "$work/csv"

(cd "$run" && "${program[@]}" "${encoding[@]}" --format fhir --output "$work/bundle.json")
status=$?
check "FHIR: exit status is 0 (got $status)" [ "$status" -eq 0 ]
check "FHIR: the validator finds nothing" node "$here/fhir/validate.mjs" "$work/bundle.json"
check "FHIR: every field is what the interview gave" \
  python3 "$here/check_export.py" fhir "$work/expected.jsonl" "$work/starts" \
  "$run/etohdsmv.txt" "$work/bundle.json"
finish
