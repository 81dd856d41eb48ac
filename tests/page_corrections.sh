#!/usr/bin/env bash
# The page of a report file with corrections: a record's birth date mended
# twice (the later line holds), an assessment date mended and a report
# voided, written by correct; the page, in Chromium (browser/
# check_corrections.mjs), shows the corrected course, the typed words
# beside the corrected ones, the void struck through and out of the counts,
# and the lines that mend the records still to check, which pass axe and
# are left out of the print. One of those lines, copied as a browser copies
# it, is then run by a shell (bash, or Wine's cmd for the Windows build),
# with its placeholders filled in, and mends its record; left unedited, it
# writes nothing.
#   page_corrections.sh LF|CRLF TESTS_DIR QUESTIONNAIRE OUT_DIR -- EXPORTER...
here=$(dirname "$0")
. "$here/lib.sh"
parse_program "$@"
questionnaire=("${program[@]:0:${#program[@]}-1}" "$3")
out=$4
need_node_package "$here/browser" puppeteer-core "the page checker"

new_workdir
run=$work/run
# The report file as the lines must name it: in a folder with a space.
folder="Clinic Reports"
reports="$folder/etohdsmv.txt"
mkdir "$run/$folder"
encoding=(--encoding UTF-8)
export VORUVEZIRUD_PAGE_DATE=20/03/2026 VORUVEZIRUD_CORRECTION_DATE=04/01/2027

# Anna Berg typed with a birth year of 2026 and a date of 2062, and a
# report of hers that another client's interview was typed into; one
# person typed with and without an apostrophe; two scores on one day.
interviews=(
  "01/02/2026 Anna Berg 02/05/2026 6"
  "01/03/2026 Anna Berg 02/05/2026 4"
  "10/03/2062 Anna Berg 02/05/2026 3"
  "15/03/2026 Anna Berg 02/05/2026 11"
  "05/03/2026 Sean O'Connor 01/01/1990 2"
  "01/10/2025 Sean OConnor 01/01/1990 8"
  "01/03/2026 Kim Park 03/03/1983 4"
  "01/03/2026 Kim Park 03/03/1983 7"
)
for i in "${!interviews[@]}"; do
  read -r date first last born yes <<<"${interviews[$i]}"
  {
    printf '%s\n' "$date" "$first" "$last" "$born"
    for ((k = 0; k < 11; k++)); do [ "$k" -lt "$yes" ] && echo y || echo n; done
  } >"$work/input$i"
done
run_interviews "$run/$folder" 0 "${#interviews[@]}"

# The keys, as the CSV gives them: each report's by its number, each
# record's by its names.
in_run() {
  (cd "$run" && "${program[@]}" "$@") >"$work/out" 2>"$work/err-raw"
  status=$?
  tr -d '\r' <"$work/err-raw" >"$work/err"
}
in_run "${encoding[@]}" --format csv "$reports"
python3 - "$work/out" >"$work/keys" <<'PY'
import csv, sys
rows = list(csv.DictReader(open(sys.argv[1], encoding="utf-8", newline="")))
for r in rows:
    print(f"report{r['report']}={r['report_key']}")
    print(f"client_{r['last_name'].replace(chr(39), '')}{r['first_name']}={r['client_key']}")
PY
. "$work/keys"

correct() {
  in_run correct "$@" --report-file "$reports" "${encoding[@]}"
  check "correct $1 $2: added (got $status)" [ "$status" -eq 0 ] || cat "$work/err"
}
correct birth-date "client:$client_BergAnna" 02/05/1969 --by "Dr Ruth Ellis" --reason "year"
correct birth-date "client:$client_BergAnna" 02/05/1996 --by "Dr Ruth Ellis" --reason "year typed 2026 for 1996"
correct assessment-date "report:$report3" 10/03/2026 --by "Dr Ruth Ellis" --reason "year typed 2062"
correct void "report:$report4" --by "Dr Ruth Ellis" --reason "another client's interview"
corrections="$run/$reports.corrections"
account=$(tr -d '\r' <"$corrections" | head -n 1 | cut -f2)

mkdir -p "$out"
rm -f "$out/page.html" "$out/page.pdf"
in_run "${encoding[@]}" --format html --output "$out/page.html" "$reports"
check "the corrected page: status 0 (got $status) and no warning, its typos mended" \
  [ "$status" -eq 0 -a ! -s "$work/err" ] || cat "$work/err"

tail=" --by \"YOUR NAME\" --reason \"REASON\" --report-file \"$reports\""
python3 - "$work/expected.json" <<PY
import hashlib, json, sys
def key(*words):
    return hashlib.sha256("".join(f"{len(w.encode())}:{w}," for w in words).encode()).hexdigest()[:12]
assert key("Anna", "Berg", "02/05/2026") == "$client_BergAnna", "the CSV's client key"
where = "line {} of $reports.corrections, because: {}"
by = "by Dr Ruth Ellis (account $account) on 04/01/2027, "
json.dump({
    "reports": 7,
    "corrected": {
        "heading": "Berg, Anna", "key": "$client_BergAnna",
        "dates": ["01/02/2026", "01/03/2026", "10/03/2026 (corrected)"], "points": 3,
        "voided": "4", "voidReason": "another client's interview",
        "typedBorn": "02/05/2026", "born": "02/05/1996",
        "mends": [
            "The birth date of every report of this record: typed 02/05/2026, corrected to 02/05/1996 "
            + by + where.format(2, "year typed 2026 for 1996")
            + ". Line 2 holds: it is later than line 1 (02/05/1969), which no longer holds.",
            "The assessment date of report 3: typed 10/03/2062, corrected to 10/03/2026 "
            + by + where.format(3, "year typed 2062") + "."],
    },
    "lines": {},
}, open(sys.argv[1], "w", encoding="utf-8"), ensure_ascii=False)
PY
python3 - "$work/expected.json" "$tail" "$run/$reports" <<'PY'
import hashlib, json, sys
path, tail = sys.argv[1], sys.argv[2]
def key(*words):
    return hashlib.sha256("".join(f"{len(w.encode())}:{w}," for w in words).encode()).hexdigest()[:12]
reports = open(sys.argv[3], "rb").read().replace(b"\r\n", b"\n").split(b"FIRST NAME:  ")[1:]
report = [hashlib.sha256(b"FIRST NAME:  " + r).hexdigest()[:12] for r in reports]
expected = json.load(open(path, encoding="utf-8"))
line = lambda rest: "voruvezirud-export correct " + rest + tail
# Sean O'Connor's last assessment is the later: the record a merge keeps.
keep, other = key("Sean", "O'Connor", "01/01/1990"), key("Sean", "OConnor", "01/01/1990")
pair = [line(f"merge client:{keep} client:{other} --keep client:{keep}"),
        line(f"distinct client:{keep} client:{other}")]
expected["lines"] = {
    "O'Connor, Sean": pair, "OConnor, Sean": pair,
    "Park, Kim": [line(f"void report:{report[6]}"), line(f"assessment-date report:{report[6]} DD/MM/YYYY"),
                  line(f"void report:{report[7]}"), line(f"assessment-date report:{report[7]} DD/MM/YYYY")],
}
json.dump(expected, open(path, "w", encoding="utf-8"), ensure_ascii=False)
PY
check "the corrected page, as Chromium renders it and prints it" \
  node "$here/browser/check_corrections.mjs" "$out/page.html" "$work/expected.json" "$out/page.pdf" \
    "$work/lines.json"

# A line as a browser copies it, run by the platform's shell in the folder
# the page was made in, where the program is voruvezirud-export.
run_line() {
  if [ "$line_end" = CRLF ]; then
    cp "${program[1]}" "$run/voruvezirud-export.exe"
    printf '@%s\r\n' "$1" >"$run/mend.cmd"
    (cd "$run" && "${program[0]}" cmd /c mend.cmd) >"$work/out" 2>"$work/err-raw"
  else
    mkdir -p "$work/bin"
    printf '#!/bin/sh\nexec %s "$@"\n' "$(printf '%q ' "${program[@]}")" >"$work/bin/voruvezirud-export"
    chmod +x "$work/bin/voruvezirud-export"
    (cd "$run" && PATH="$work/bin:$PATH" bash -c "$1") >"$work/out" 2>"$work/err-raw"
  fi
  status=$?
  tr -d '\r' <"$work/err-raw" >"$work/err"
}
kim() { python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["Park, Kim"][int(sys.argv[2])])' "$work/lines.json" "$1"; }
before=$(cksum <"$corrections")
run_line "$(kim 0)"
check "a line run unedited: refused (got $status)" [ "$status" -eq 2 ] || cat "$work/err"
check "and names the placeholder" grep -q "is the page's placeholder 'YOUR NAME'" "$work/err"
check "and writes nothing" [ "$(cksum <"$corrections")" = "$before" ]
filled=$(kim 1 | sed -e 's#DD/MM/YYYY#28/02/2026#' -e 's#"YOUR NAME"#"Dr Ruth Ellis"#' \
  -e 's#"REASON"#"typed the day of the next"#')
run_line "$filled"
check "the line filled in: added (got $status)" [ "$status" -eq 0 ] || cat "$work/err"
check "to the corrections file of the report file it names" \
  [ "$(tr -d '\r' <"$corrections" | tail -n 1 | cut -f4-7)" = \
    "$(printf 'assessment-date\treport:%s\t28/02/2026\ttyped the day of the next' "$(python3 -c \
      'import json,sys; print(json.load(open(sys.argv[1]))["Park, Kim"][1].split()[3][7:])' "$work/lines.json")")" ]
in_run "${encoding[@]}" --format html "$reports"
tr -d '\r' <"$work/out" >"$work/page"
check "its record no longer flagged" bash -c "! grep -q 'Park</bdi>, <bdi>Kim</bdi></a>: <b class=\"flags\">[^<]*two interviews' '$work/page'"
check "and offered no line" bash -c "[ \"\$(grep -c 'correct void report:' '$work/page')\" -eq 0 ]"
# The two records of one person, merged by the line that the page offers.
sean() { python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["OConnor, Sean"][0])' "$work/lines.json"; }
run_line "$(sean | sed -e 's#"YOUR NAME"#"Dr Ruth Ellis"#' -e 's#"REASON"#"one person, typed without the apostrophe"#')"
check "the merge line filled in: added (got $status)" [ "$status" -eq 0 ] || cat "$work/err"
in_run "${encoding[@]}" --format html "$reports"
tr -d '\r' <"$work/out" >"$work/page"
check "the merged record: one client, no longer flagged" bash -c \
  "! grep -q 'possible duplicate' <(grep '<li id=\"c-' '$work/page') && ! grep -q '<h3 id=\"[^\"]*\"><bdi>OConnor</bdi>' '$work/page'"
check "its section names the merged words" \
  grep -q "<li>The last name of the reports of the record client:[0-9a-f]*, merged into this one: typed <bdi>OConnor</bdi>, corrected to <bdi>O&#39;Connor</bdi>" "$work/page"
echo "page: $out/page.html, print: $out/page.pdf"
finish
