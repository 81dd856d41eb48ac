#!/usr/bin/env bash
# The questionnaire writes the reports of several clients, some assessed four
# or five times, with dates that are not dates, hostile names, a damaged and
# an inconsistent report, and interviews whose input ended early; the
# exporter makes its HTML page of them, and the installed Chromium loads it
# and checks what it renders (browser/check_page.mjs).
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
# in date order, so that the page must sort them. Fewer than 11 answers, or
# None for the birth date, is an interview whose input ends there.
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
    # A history that crowds: one assessment two years before eight weekly
    # ones, and two on one day, the second of which is made to state 99.
    ("12/03/2024", "Maria", "Lind", "14/07/1975", answers(9)),
] + [(date, "Maria", "Lind", "14/07/1975", answers(score)) for date, score in [
    ("05/01/2026", 8), ("12/01/2026", 8), ("19/01/2026", 7), ("26/01/2026", 6),
    ("02/02/2026", 6), ("09/02/2026", 5), ("16/02/2026", 4), ("23/02/2026", 3),
    ("02/03/2026", 5), ("02/03/2026", 2)]
] + [
    # A one-word name of 2,000 letters; a name that ends in a right-to-left
    # override, which must not turn the words after it around.
    ("08/01/2026", "a" * 2000, "Lind", "14/07/1975", answers(7)),
    ("05/02/2026", "a" * 2000, "Lind", "14/07/1975", answers(4)),
    ("20/02/2026", "Anna\u202e", "Berg", "02/05/1980", answers(3)),
    ("14/03/2026", "Anna\u202e", "Berg", "02/05/1980", answers(1)),
    # Namesakes born decades apart; letters with diacritics; the text that
    # names a control character, typed; noncharacters.
    ("16/03/2026", "Anna", "Berg", "15/01/1990", answers(1)),
    ("16/03/2026", "Anna", "Berg", "20/12/1950", answers(2)),
    ("10/02/2026", "Selin", "Öztürk", "03/03/1985", answers(4)),
    ("11/02/2026", "Selin", "Öztürk", "03/03/1985", answers(3)),
    ("12/02/2026", "Jan", "Zimmer", "01/01/1970", answers(1)),
    ("12/02/2026", "Kai", "Olsen", "05/05/1960", answers(1)),
    ("04/03/2026", "Ed\\x1B[31m", "DeVries", "11/11/1971", answers(8)),
    ("13/02/2026", "Sam\uffff", "Noor\ufdd0", "01/01/2000", answers(0)),
    # Interviews whose input ends early: 3 of 11 answered (mild by its
    # verdict line), then a complete one of the same client; the latest of a
    # client's course, all of its 7 answers 'y'; none answered; and one that
    # ends before the birth date, another client than the Kim Park born in
    # 1983.
    ("01/03/2025", "Kim", "Park", "03/03/1983", [Y, Y, N]),
    ("08/03/2025", "Kim", "Park", "03/03/1983", answers(5)),
    ("12/02/2026", "Selin", "Öztürk", "03/03/1985", [Y] * 7),
    ("05/03/2026", "Ines", "Haddad", "09/09/1999", []),
    ("06/03/2026", "Kim", "Park", None, []),
]
# Edits of reports after the interviews, by interview number: the score the
# report states, and whether its verdict line is taken out, which leaves it
# without a verdict.
edits = {14: (5, False), 27: (99, False), 35: (12, True)}
for i, (date, first, last, born, typed) in enumerate(interviews):
    intake = [date, first, last] + ([] if born is None else [born])
    with open(f"{work}/input{i}", "w", encoding="utf-8", newline="\n") as f:
        f.write("".join(t + "\n" for t in intake + typed))
    # 2 for a saved report of an interview that ended early.
    with open(f"{work}/status{i}", "w") as f:
        f.write("0" if len(typed) == 11 else "2")
with open(f"{work}/edits.json", "w", encoding="utf-8") as f:
    json.dump([[interviews[n - 1][1], interviews[n - 1][2], interviews[n - 1][0],
                score, emptied] for n, (score, emptied) in edits.items()], f)

def is_noncharacter(c):
    return 0xFDD0 <= ord(c) <= 0xFDEF or ord(c) & 0xFFFE == 0xFFFE

def named(c):
    """What the page says a character is that it names, or None."""
    if ord(c) < 0x20 or 0x7F <= ord(c) <= 0x9F:
        return f"control character U+{ord(c):04X}"
    if is_noncharacter(c):
        return f"noncharacter U+{ord(c):04X}"
    return None

def balanced(word):
    """A word with the direction controls that close nothing of its own left
    out, and what it leaves open closed at its end."""
    kept, open_ = "", []
    for c in word:
        if c in "\u202a\u202b\u202d\u202e\u2066\u2067\u2068":
            open_.append(c)
        elif c == "\u202c":
            if not open_ or open_[-1] in "\u2066\u2067\u2068":
                continue
            open_.pop()
        elif c == "\u2069":
            isolates = [k for k, o in enumerate(open_) if o in "\u2066\u2067\u2068"]
            if not isolates:
                continue
            del open_[isolates[-1]:]
        kept += c
    return kept + "".join("\u2069" if o in "\u2066\u2067\u2068" else "\u202c"
                          for o in reversed(open_))

def shown(word):
    """A word as the page shows it: control characters named by value,
    noncharacters by code point, direction controls balanced."""
    return "".join("\\x%02X" % ord(c) if ord(c) < 0x20 or 0x7F <= ord(c) <= 0x9F
                   else "\\u%04X" % ord(c) if is_noncharacter(c) else c
                   for c in balanced(word))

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

# Per client: (date or None, number, stated score, verdict or None,
# inconsistent, criteria answered), in file order; and the reports per
# verdict, an incomplete interview under none of them.
INCOMPLETE = "incomplete"
clients = {}
per_verdict = {name: 0 for _, _, name in BANDS}
per_verdict[None] = 0
per_verdict[INCOMPLETE] = 0
incomplete = []
for number, (date, first, last, born, typed) in enumerate(interviews, 1):
    yes = typed.count("y")
    stated, emptied = edits.get(number, (yes, False))
    verdict = None if emptied else severity(yes)
    per_verdict[verdict if len(typed) == 11 else INCOMPLETE] += 1
    born = born or ""
    if len(typed) < 11:
        # The cut copy after the eighth interview is numbered too.
        incomplete.append({"number": str(number + (number > 8)),
                           "client": f"{shown(last)}, {shown(first)}"})
    clients.setdefault((first, last, born), []).append(
        (valid(date), number, stated, verdict, stated != yes, len(typed)))

import unicodedata
def letters(word):
    """A word's letters and digits as a list of names orders them: without
    their diacritics (an o with a stroke is an o) and case, and without the
    other characters."""
    base = unicodedata.normalize("NFD", word.casefold().replace("ø", "o"))
    return [c for c in base if c.isalnum()]
# Last name, first name, birth date (dates as dates, before the rest); the
# bytes decide ties.
def order(identity):
    first, last, born = identity
    date = valid(born)
    return (letters(last), letters(first), (0, date, []) if date else (1, None, letters(born)),
            last.encode(), first.encode(), born.encode())
def words(report):
    _, _, stated, verdict, inconsistent, _ = report
    return (f"{stated} ({verdict or 'no valid verdict'}"
            + (", an inconsistent report)" if inconsistent else ")"))
CHART_POINTS = 8
expected = {"reports": len(interviews), "clients": [],
            "severities": [per_verdict[name] for _, _, name in BANDS]
                          + [per_verdict[None], per_verdict[INCOMPLETE]],
            "inconsistent": len(edits), "incomplete": incomplete}
for identity in sorted(clients, key=order):
    first, last, born = identity
    seen = clients[identity]
    # Dated ones by date, same-day ones in the file's order; then the rest.
    rows = sorted((r for r in seen if r[0]), key=lambda r: (r[0], r[1])) + \
        [r for r in seen if not r[0]]
    # The chart and the change hold complete assessments only.
    dated = [r for r in rows if r[0] and r[5] == 11]
    left_out = [r for r in rows if r[0] and r[5] < 11]
    chart = dated[-CHART_POINTS:]
    days = [r[0] for r in chart]
    client = {"heading": f"{shown(last)}, {shown(first)}",
              "named": [n for n in map(named, last + first) if n],
              "born": f"Born {shown(born)}." if born else "Birth date not given.",
              # The cut copy after the eighth interview is numbered too.
              "numbers": [str(r[1] + (r[1] > 8)) for r in rows],
              # The score and severity cells of the incomplete rows, by number.
              "incomplete": {str(r[1] + (r[1] > 8)):
                             [f"{r[2]} (partial count)", f"incomplete: {r[5]} of 11 answered"]
                             for r in rows if r[5] < 11},
              "left_out": None,
              "scores": [min(max(r[2], 0), 11) for r in chart],
              "labels": [str(r[2]) if 0 <= r[2] <= 11 else ">11" if r[2] > 11 else "<0"
                         for r in chart],
              "marked": [r[4] for r in chart],
              # Days with more than one assessment on the chart.
              "same_days": len({d for d in days if days.count(d) > 1}),
              "earlier": None,
              "change": None,
              "inconsistent": sum(1 for r in seen if r[4])}
    if len(dated) > CHART_POINTS:
        earlier = dated[:-CHART_POINTS]
        client["earlier"] = (f"The last {CHART_POINTS} of the {len(dated)} dated scores "
                             f"of the table of assessments; the {len(earlier)} earlier ones, "
                             f"from {earlier[0][0]:%d/%m/%Y} to {earlier[-1][0]:%d/%m/%Y}, "
                             "are in the table only")
    if left_out:
        one = len(left_out) == 1
        client["left_out"] = (
            f"Left out: the incomplete interview{'' if one else 's'} of "
            + ", ".join(f"{r[0]:%d/%m/%Y}" for r in left_out)
            + (", whose count of 'y' answers is partial, not a score." if one
               else ", whose counts of 'y' answers are partial, not scores."))
    if len(dated) >= 2:
        a, b = dated[0], dated[-1]
        on_first = sum(1 for r in dated if r[0] == a[0])
        on_last = sum(1 for r in dated if r[0] == b[0])
        if a[0] == b[0]:
            change = (f"All {len(dated)} dated assessments were on {a[0]:%d/%m/%Y}; in the "
                      f"file's order the score went from {words(a)} to {words(b)}.")
        else:
            change = (f"The score went from {words(a)} on {a[0]:%d/%m/%Y}"
                      + (f" (the first of {on_first} that day in the file's order)"
                         if on_first > 1 else "")
                      + f" to {words(b)} on {b[0]:%d/%m/%Y}"
                      + (f" (the last of {on_last} that day in the file's order)"
                         if on_last > 1 else "") + ".")
        client["change"] = change
    expected["clients"].append(client)
with open(f"{work}/expected.json", "w", encoding="utf-8") as f:
    json.dump(expected, f, ensure_ascii=False)
EOF

# The interviews, with a copy of the file's first 1000 bytes (the first
# report cut short) after the eighth.
count=$(ls "$work"/input* | wc -l)
for ((i = 0; i < count; i++)); do
  (cd "$run" && "${questionnaire[@]}" <"$work/input$i" >/dev/null 2>&1)
  status=$?
  check "interview $i ends with status $(cat "$work/status$i") (got $status)" \
    [ "$status" -eq "$(cat "$work/status$i")" ]
  if [ "$i" -eq 7 ]; then
    head -c 1000 "$run/etohdsmv.txt" >"$work/cut"
    cat "$work/cut" >>"$run/etohdsmv.txt"
  fi
done
# The edits, each in the last report of its client and date: the score it
# states, and for some its verdict line taken out.
python3 - "$run/etohdsmv.txt" "$work/edits.json" <<'EOF'
import json, re, sys
path, edits = sys.argv[1:]
data = open(path, "rb").read()
for first, last, date, score, emptied in json.load(open(edits, encoding="utf-8")):
    head = f"FIRST NAME:  {first}\t LAST NAME:  {last}\tTODAYS DATE:  {date}\t".encode()
    start = data.rindex(head)
    end = data.find(b"FIRST NAME:  ", start + 1)
    end = len(data) if end < 0 else end
    report = re.sub(rb"(score is:  )\d+ ", rb"\g<1>%d " % score, data[start:end], count=1)
    if emptied:
        report = re.sub(rb"\t  DSM [^\r\n]*Severity", b"", report, count=1)
    data = data[:start] + report + data[end:]
open(path, "wb").write(data)
EOF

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
check "standard error names the report without a verdict" \
  grep -q ": it has no verdict line for the score 12" "$work/stderr"
python3 - "$work/stderr" "$work/expected.json" <<'EOF'
import json, re, sys
problems = []
for line in open(sys.argv[1], encoding="utf-8"):
    m = re.fullmatch(r"voruvezirud-export: etohdsmv\.txt: line (\d+), byte (\d+): (.*)\n", line)
    problems.append({"line": m[1], "byte": m[2], "sentence": m[3]} if m else {"unparsed": line})
expected = json.load(open(sys.argv[2], encoding="utf-8"))
expected["problems"] = problems
expected["damaged"] = sum(1 for p in problems if " is damaged: " in p.get("sentence", ""))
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
