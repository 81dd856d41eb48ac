#!/usr/bin/env bash
# The questionnaire writes the reports of several clients, some assessed four
# or five times, with dates that are not dates, hostile names, a damaged and
# an inconsistent report; the exporter makes its HTML page of them, and the
# installed Chromium loads it and checks what it renders (browser/check_page.mjs).
#   export_html.sh LF|CRLF TESTS_DIR QUESTIONNAIRE OUT_DIR REFERENCE -- EXPORTER...
# The questionnaire runs behind the same emulator as the exporter. The page
# and a screenshot of it stay in OUT_DIR. REFERENCE is an exporter built for
# this machine from the same sources, or - for none: when given, its page of
# the same report file must be the same bytes as the exporter's.
here=$(dirname "$0")
. "$here/lib.sh"
parse_program "$@"
questionnaire=("${program[@]:0:${#program[@]}-1}" "$3")
out=$4
reference=$5
# The Windows build's default is the console's code page; these words are
# UTF-8.
encoding=()
[ "$line_end" = CRLF ] && encoding=(--encoding UTF-8)

need_node_package "$here/browser" puppeteer-core "the page checker"

new_workdir
run=$work/run

# Each interview's input in a file of its own, in the order they run, and
# what the page should show of each client, in JSON.
python3 - "$work" <<'EOF'
import json, sys
work = sys.argv[1]
Y, N = "y", "n"
def answers(score, other="n"):
    return [Y] * score + [other] * (11 - score)
hostile_first = '"><img/src=x/onerror=alert(1)>'
hostile_last = "<script>alert(1)</script>"
# (date, first, last, born, answers), in the order the interviews run: not
# in date order, so that the page must sort them.
interviews = [
    ("14/03/2026", "Anna", "Berg", "02/05/1980", answers(3)),
    ("02/01/2026", "Anna", "Berg", "02/05/1980", answers(7)),
    ("10/01/2026", hostile_first, hostile_last, "01/01/1990", answers(11)),
    ("31/02/2026", "Anna", "Berg", "02/05/1980", answers(5)),
    ("20/02/2026", "Zoë", "Ødegård", "29/02/1984", answers(0, "x")),
    ("05/02/2026", "Anna", "Berg", "02/05/1980", answers(4)),
    ("01/12/2025", "Zoë", "Ødegård", "29/02/1984", answers(2)),
    ("22/02/2026", "Anna", "Berg", "02/05/1980", answers(6)),
    ("2026-01-05", "Li", "deVries", "11/11/1971", answers(1)),
    ("17/01/2026", "Zoë", "Ødegård", "29/02/1984", answers(9)),
    ("28/02/2026", hostile_first, hostile_last, "01/01/1990", answers(0)),
    ("13/13/2026", "Li", "deVries", "11/11/1971", answers(2)),
    ("03/03/2026", "Zoë", "Ødegård", "29/02/1984", answers(4)),
    ("04/03/2026", "Tom", "&lt;b&gt;", "1980-05-02", answers(0)),
    ("04/03/2026", "Ed\x1b[31m", "DeVries", "11/11/1971", answers(8)),
    ("09/03/2026", "Anna", "Berg", "02/05/1979", answers(2)),
]
for i, (date, first, last, born, typed) in enumerate(interviews):
    with open(f"{work}/input{i}", "w", encoding="utf-8", newline="\n") as f:
        f.write("".join(t + "\n" for t in [date, first, last, born] + typed))

def shown(word):
    """A word as the page shows it: control characters named by value."""
    return "".join("\\x%02X" % ord(c) if ord(c) < 0x20 or ord(c) == 0x7F else c
                   for c in word)

def valid(date):
    import datetime
    try:
        parts = date.split("/")
        if len(date) != 10 or len(parts) != 3:
            return None
        return datetime.date(int(parts[2]), int(parts[1]), int(parts[0]))
    except ValueError:
        return None

BANDS = [(0, 1, "none"), (2, 3, "mild"), (4, 5, "moderate"), (6, 11, "severe")]
def severity(score):
    return next(name for low, high, name in BANDS if low <= score <= high)

clients = {}
for number, (date, first, last, born, typed) in enumerate(interviews, 1):
    clients.setdefault((first, last, born), []).append(
        (valid(date), number, date, typed.count("y")))
# Last name, first name, birth date, ASCII case ignored; case breaks ties.
def order(identity):
    first, last, born = (w.encode() for w in identity)
    return (last.lower(), first.lower(), born.lower(), last, first, born)
expected = {"reports": len(interviews), "clients": []}
for identity in sorted(clients, key=order):
    first, last, born = identity
    seen = clients[identity]
    dated = sorted((d, n, score) for d, n, _, score in seen if d)
    client = {"heading": f"{shown(last)}, {shown(first)}",
              "born": shown(born),
              "rows": len(seen),
              "scores": [score for _, _, score in dated],
              "change": None,
              # Tom's report is made inconsistent below.
              "inconsistent": 1 if first == "Tom" else 0}
    if len(dated) >= 2:
        (d0, _, s0), (d1, _, s1) = dated[0], dated[-1]
        client["change"] = (f"from {s0} ({severity(s0)}) on {d0:%d/%m/%Y} "
                            f"to {s1} ({severity(s1)}) on {d1:%d/%m/%Y}")
    expected["clients"].append(client)
with open(f"{work}/expected.json", "w", encoding="utf-8") as f:
    json.dump(expected, f, ensure_ascii=False)
EOF

# The interviews, with a copy of the file's first 1000 bytes (the first
# report cut short) after the eighth.
count=$(ls "$work"/input* | wc -l)
for ((i = 0; i < count; i++)); do
  (cd "$run" && "${questionnaire[@]}" <"$work/input$i" >/dev/null 2>&1)
  if [ "$i" -eq 7 ]; then
    head -c 1000 "$run/etohdsmv.txt" >"$work/cut"
    cat "$work/cut" >>"$run/etohdsmv.txt"
  fi
done
# Tom's report, the only one scored 0 with Tom in it, now states 5.
perl -0pi -e 's/(FIRST NAME:  Tom\t(?:(?!FIRST NAME).)*?score is:  )0 /${1}5 /s' \
  "$run/etohdsmv.txt"

mkdir -p "$out"
rm -f "$out/page.html" "$out/page.png"
(cd "$run" && "${program[@]}" "${encoding[@]}" --format html --output "$out/page.html" etohdsmv.txt) \
  2>"$work/stderr"
status=$?
check "exit status is 1 for the damaged and the inconsistent report (got $status)" [ "$status" -eq 1 ]
# What standard error says, with the place split off: the page must say the
# same, at the same places.
check "standard error names one damaged report" \
  [ "$(grep -c ': report [0-9]* is damaged: expected ' "$work/stderr")" -eq 1 ]
check "standard error names Tom's report as inconsistent" \
  grep -q ": it states the score 5 but has 0 'y' answers" "$work/stderr"
python3 - "$work/stderr" "$work/expected.json" <<'EOF'
import json, re, sys
problems = []
for line in open(sys.argv[1], encoding="utf-8"):
    m = re.fullmatch(r"voruvezirud-export: etohdsmv\.txt: line (\d+), byte (\d+): (.*)\n", line)
    problems.append({"line": m[1], "byte": m[2], "sentence": m[3]} if m else {"unparsed": line})
expected = json.load(open(sys.argv[2], encoding="utf-8"))
expected["problems"] = problems
json.dump(expected, open(sys.argv[2], "w", encoding="utf-8"), ensure_ascii=False)
EOF

if [ "$reference" != - ]; then
  (cd "$run" && "$reference" --encoding UTF-8 --format html --output "$work/reference.html" etohdsmv.txt) \
    2>/dev/null
  same_bytes "the page and the reference build's page of the same file" \
    "$work/reference.html" "$out/page.html"
fi

check "the page, as Chromium renders it" \
  node "$here/browser/check_page.mjs" "$out/page.html" "$work/expected.json" "$out/page.png"
echo "page: $out/page.html, screenshot: $out/page.png"
finish
