"""Reads the exporter's table as a viewer that follows Unicode's
bidirectional algorithm shows it, in a left-to-right line (Debian's
fribidi), and checks that every typed word stays in its own column and moves
no other: the report's number, each typed field's letters and the score and
severity where the header puts them.
    table_bidi.py TABLE CASES
CASES holds one JSON object a line, for the table's rows in order: the typed
"date", "first", "last" and "born", the "tail" that follows the born column
(score and severity) and, for a row that no direction concerns, its "exact"
text."""
import json
import subprocess
import sys
import unicodedata

table_file, cases_file = sys.argv[1:]
# The direction controls and marks, which show as nothing.
INVISIBLE = {0x200E, 0x200F, 0x061C} | set(range(0x202A, 0x202F)) | set(range(0x2066, 0x206A))
HEADER = "     #  date        client                          born        score  severity"

failures = 0


def check(what, ok):
    global failures
    if not ok:
        print(f"FAIL: {what}")
        failures += 1


def letters(text):
    """The letters of a text as a reader sees them, in any order: Arabic's
    presentation forms, which the viewer shows, as the letters they are."""
    shown = unicodedata.normalize("NFKC", text)
    return sorted(c for c in shown if c != " " and ord(c) not in INVISIBLE)


logical = open(table_file, "rb").read().decode("utf-8").replace("\r", "")
cases = [json.loads(line) for line in open(cases_file, encoding="utf-8")]
visual = subprocess.run(
    ["fribidi", "--ltr", "--nopad", "--nobreak", "--width", "10000"],
    input=logical.encode("utf-8"), stdout=subprocess.PIPE, check=True,
).stdout.decode("utf-8").split("\n")
rows = logical.split("\n")
check(f"the header is as ever (got {rows[0]!r})", rows[0] == HEADER)
columns = [HEADER.index(name) for name in ("date", "client", "born", "score")]
for number, case in enumerate(cases, 1):
    row = rows[number]
    shown = "".join(c for c in visual[number] if ord(c) not in INVISIBLE)
    label = f"row {number} ({case['first']} {case['last']})"
    if "exact" in case:
        check(f"{label}: as before, byte for byte (got {row!r})", row == case["exact"])
    check(f"{label}: its number first (shown {shown!r})",
          shown[:columns[0]] == f"{number:>6}  ")
    fields = (("date", case["date"]), ("client", case["first"] + case["last"]),
              ("born", case["born"]))
    for k, (name, typed) in enumerate(fields):
        seen = shown[columns[k]:columns[k + 1]]
        check(f"{label}: the {name} column shows {typed!r} (shown {seen!r})",
              letters(seen) == letters(typed))
    check(f"{label}: score and severity in their columns (shown {shown!r})",
          shown[columns[3]:] == case["tail"])
sys.exit(1 if failures else 0)
