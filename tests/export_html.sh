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
import datetime, json, sys, unicodedata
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
    # Implausible dates: an assessment after the page's date (Kai Olsen's
    # latest stays the one of 12/02/2026), a birth date after the
    # assessment, and an age over 120.
    ("05/07/2099", "Kai", "Olsen", "05/05/1960", answers(2)),
    ("01/03/2026", "Lea", "Vogel", "01/01/2027", answers(3)),
    ("02/03/2026", "Otto", "Alt", "01/01/1890", answers(1)),
    # Two assessments five years apart.
    ("10/03/2021", "Ida", "Quist", "04/04/1964", answers(6)),
    ("12/03/2026", "Ida", "Quist", "04/04/1964", answers(3)),
    # The same person as Anna Berg born 02/05/1980, typed in other cases,
    # with a soft hyphen, and Zoë typed with a combining diaeresis: possible
    # duplicates, each still a client of its own.
    ("01/02/2026", "anna", "berg", "02/05/1980", answers(4)),
    ("15/02/2026", "ANNA", "BERG", "02/05/1980", answers(8)),
    ("01/03/2026", "An\u00adna", "Berg", "02/05/1980", answers(9)),
    ("19/03/2026", "Zoe\u0308", "Ødegård", "29/02/1984", answers(5)),
    # The same person without diacritics and with the day and month of the
    # birth date swapped: possible duplicates too.
    ("12/03/2026", "Zoë", "Müller", "03/04/1970", answers(3)),
    ("12/02/2026", "Zoe", "Muller", "04/03/1970", answers(5)),
    # A byte that is not UTF-8 (written as the byte itself), boxed, beside
    # the same four characters typed.
    ("17/03/2026", "Jo\udcffe", "Roth", "07/07/1977", answers(2)),
    ("17/03/2026", "Jo\\xFFe", "Roth", "07/07/1977", answers(2)),
] + [
    # Forty weekly assessments, 22 of them severe and the last 18 none or
    # mild: a long history that spans printed sheets.
    (f"{(datetime.date(2023, 3, 6) + datetime.timedelta(weeks=k)):%d/%m/%Y}",
     "Weekly", "Forty", "10/10/1970", answers(score))
    for k, score in enumerate([8, 7, 9, 6, 7, 8, 10, 6, 7, 9, 8, 6, 7, 11, 6, 8, 7,
                               9, 6, 7, 8, 6, 1, 0, 2, 1, 0, 3, 1, 0, 2, 1, 0, 1,
                               0, 2, 1, 0, 1, 0])
]
CRAVING = [N, N, N, Y] + [N] * 7
WITHDRAWAL = [Y, Y] + [N] * 8 + [Y]
# Clients whose reading any clinician agrees on, on the page's date
# 20/03/2026 with 90 days to overdue: their assessments, and the caseload's
# group, flags, severity (with what the course shows of remission and its
# codes), days since the last complete assessment, next due date, episode
# (start, baseline and weeks) and last contact (any interview), as written
# by hand.
CASES = [
    ("Wes", "Worse", [("01/12/2025", answers(6)), ("01/03/2026", answers(11))],
     "Safety alert", "withdrawal new, hazardous use new, worse, not improving", "severe",
     "19", "30/05/2026", "01/12/2025, baseline 6, 15 weeks", "01/03/2026"),
    ("Nia", "Stuck", [("15/03/2025", answers(8)), ("15/09/2025", answers(8)),
                      ("10/03/2026", answers(8))],
     "Not improving", "not improving", "severe", "10", "08/06/2026",
     "15/03/2025, baseline 8, 52 weeks", "10/03/2026"),
    ("Ole", "Unseen", [("09/10/2025", answers(10))],
     "Overdue", "overdue", "severe", "162", "07/01/2026", "09/10/2025, baseline 10, 23 weeks", "09/10/2025"),
    ("Hal", "Hidden", [("16/11/2025", answers(9)), ("14/03/2026", [Y, Y, N])],
     "Overdue", "overdue, incomplete", "severe", "124", "14/02/2026",
     "16/11/2025, baseline 9, 17 weeks", "14/03/2026"),
    ("Eli", "Early", [("01/06/2025", answers(5)), ("10/12/2025", CRAVING),
                      ("15/03/2026", answers(0))],
     "In remission", "", "none; moderate, in early remission: 303.90 / F10.21", "5",
     "13/06/2026", "01/06/2025, baseline 5, 41 weeks", "15/03/2026"),
    ("Sue", "Sustained", [("01/01/2025", answers(3)), ("01/03/2025", answers(0)),
                          ("01/03/2026", answers(0))],
     "In remission", "", "none; mild, in sustained remission: 305.00 / F10.11", "19",
     "30/05/2026", "01/01/2025, baseline 3, 63 weeks", "01/03/2026"),
    ("Ned", "Nil", [("01/10/2025", answers(0)), ("01/03/2026", answers(0))],
     "No disorder", "", "none", "19", "30/05/2026", "01/10/2025, baseline 0, 24 weeks", "01/03/2026"),
    ("Bea", "Edge", [("01/02/2026", answers(5)), ("01/03/2026", answers(6))],
     "New", "new", "severe", "19", "30/05/2026", "01/02/2026, baseline 5, 6 weeks", "01/03/2026"),
    ("Tia", "Twice", [("01/06/2025", answers(6)), ("18/12/2025", answers(6))],
     "Overdue", "overdue", "severe", "92", "18/03/2026", "01/06/2025, baseline 6, 41 weeks", "18/12/2025"),
    # A severe 8 typed with a year of 2062 stays on the row beside the mild 2.
    ("Ivy", "Typo", [("02/03/2026", answers(2)), ("10/03/2062", answers(8))],
     "Check the record", "new, implausible date", "mild", "18", "31/05/2026",
     "02/03/2026, baseline 2, 2 weeks", "02/03/2026"),
    # One person typed with and without an apostrophe: possible duplicates,
    # both records to check, side by side.
    ("Sean", "O'Connor", [("10/03/2026", answers(2))],
     "Check the record", "new, possible duplicate", "mild", "10", "08/06/2026",
     "10/03/2026, baseline 2, 1 week", "10/03/2026"),
    ("Sean", "OConnor", [("01/10/2025", answers(8))],
     "Check the record", "overdue, possible duplicate", "severe", "170", "30/12/2025",
     "01/10/2025, baseline 8, 24 weeks", "01/10/2025"),
    # Seven months at none or craving, then 7: a relapse, a new episode.
    ("Rex", "Relapse", [("01/06/2025", answers(6)), ("01/07/2025", answers(0)),
                        ("01/09/2025", CRAVING), ("01/11/2025", answers(0)),
                        ("01/01/2026", answers(0)), ("01/02/2026", answers(0)),
                        ("10/03/2026", answers(7))],
     "Relapse", "relapse after early remission, worse, new", "severe", "10", "08/06/2026",
     "10/03/2026, baseline 7, 1 week", "10/03/2026"),
    # 8, 5, 3, then none for seven months: the code of the severe episode.
    ("Rae", "Remits", [("01/04/2025", answers(8)), ("01/05/2025", answers(5)),
                       ("01/06/2025", answers(3)), ("01/07/2025", answers(0)),
                       ("01/10/2025", answers(0)), ("01/02/2026", answers(0))],
     "In remission", "", "none; severe, in early remission: 303.90 / F10.21", "47",
     "02/05/2026", "01/04/2025, baseline 8, 50 weeks", "01/02/2026"),
    ("Wil", "Withdraws", [("01/01/2026", answers(2)), ("01/03/2026", WITHDRAWAL)],
     "Safety alert", "withdrawal new, not improving", "mild", "19", "30/05/2026",
     "01/01/2026, baseline 2, 11 weeks", "01/03/2026"),
    ("Lou", "Lost", [("01/06/2024", answers(6)), ("11/08/2024", answers(6))],
     "Lost to follow-up", "lost to follow-up", "severe", "586", "09/11/2024",
     "01/06/2024, baseline 6, 93 weeks", "11/08/2024"),
    ("Dee", "Due", [("25/12/2025", answers(3))],
     "New", "new, due this week", "mild", "85", "25/03/2026",
     "25/12/2025, baseline 3, 12 weeks", "25/12/2025"),
    # 5, then 5 and 7 typed on one day: no trend, the record to check.
    ("Sam", "Sameday", [("01/02/2026", answers(5)), ("01/03/2026", answers(5)),
                        ("01/03/2026", answers(7))],
     "Check the record", "new, two interviews on one day", "severe", "19", "30/05/2026",
     "01/02/2026, baseline 5, 6 weeks", "01/03/2026"),
    # 6, 6, 5 over ten weeks: a band edge alone is no improvement.
    ("Stu", "Steady", [("05/01/2026", answers(6)), ("09/02/2026", answers(6)),
                       ("16/03/2026", answers(5))],
     "Not improving", "not improving", "moderate", "4", "14/06/2026",
     "05/01/2026, baseline 6, 10 weeks", "16/03/2026"),
    # 8, 8, 8 over five weeks: a young episode whose plan is due.
    ("Nat", "Newly", [("09/02/2026", answers(8)), ("23/02/2026", answers(8)),
                      ("16/03/2026", answers(8))],
     "New", "new", "severe", "4", "14/06/2026", "09/02/2026, baseline 8, 5 weeks", "16/03/2026"),
    # 6, 7, 8, 9, 9: worse against the baseline, not only the last step.
    ("Ris", "Rising", [("05/01/2026", answers(6)), ("19/01/2026", answers(7)),
                       ("02/02/2026", answers(8)), ("16/02/2026", answers(9)),
                       ("02/03/2026", answers(9))],
     "Worse", "worse, not improving", "severe", "18", "31/05/2026",
     "05/01/2026, baseline 6, 10 weeks", "02/03/2026"),
]
# A first name of one letter and 120 combining accents, between two
# clients whose rows it must not draw over.
interviews += [(date, first, last, "01/01/1970", typed)
               for first, last, course, *_ in CASES for date, typed in course] + [
    ("01/03/2026", "Amy", "Marks", "01/01/1970", answers(2)),
    ("01/03/2026", "b" + "\u0301" * 120, "Marks", "01/01/1971", answers(2)),
    ("01/03/2026", "Zed", "Marks", "01/01/1970", answers(2)),
]
# Edits of reports after the interviews, by interview number: the score the
# report states, and whether its verdict line is taken out, which leaves it
# without a verdict.
edits = {14: (5, False), 27: (99, False), 35: (12, True)}
for i, (date, first, last, born, typed) in enumerate(interviews):
    intake = [date, first, last] + ([] if born is None else [born])
    with open(f"{work}/input{i}", "w", encoding="utf-8", errors="surrogateescape",
              newline="\n") as f:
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
    if 0xDC80 <= ord(c) <= 0xDCFF:
        return f"byte 0x{ord(c) - 0xDC00:02X}, not a character"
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

def marks_shown(word):
    """A run of more than 4 combining marks keeps its first 4, and the rest
    are named by their number."""
    out, run = "", 0
    for k, c in enumerate(word + "x"):
        if k < len(word) and unicodedata.combining(c):
            run += 1
            if run <= 4:
                out += c
            continue
        if run > 4:
            out += f"+{run - 4}"
        run = 0
        if k < len(word):
            out += c
    return out

def marks_runs(word):
    """The number of marks not shown of each run of more than 4."""
    runs, run = [], 0
    for c in word + "x":
        if unicodedata.combining(c):
            run += 1
            continue
        if run > 4:
            runs.append(run - 4)
        run = 0
    return runs

def shown(word):
    """A word as the page shows it: control characters named by value,
    noncharacters by code point, direction controls balanced, long runs of
    combining marks shortened."""
    return marks_shown("".join("\\x%02X" % (ord(c) - 0xDC00) if 0xDC80 <= ord(c) <= 0xDCFF
                   else "\\x%02X" % ord(c) if ord(c) < 0x20 or 0x7F <= ord(c) <= 0x9F
                   else "\\u%04X" % ord(c) if is_noncharacter(c) else c
                   for c in balanced(word)))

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

def as_read(word):
    """A word as the exporter reads it: a byte that is not UTF-8 named."""
    return "".join("\\x%02X" % (ord(c) - 0xDC00) if 0xDC80 <= ord(c) <= 0xDCFF else c
                   for c in word)
PAGE_DATE = datetime.date(2026, 3, 20)
OVERDUE_DAYS = 90
# Per client: (date or None, number, stated score, verdict or None,
# inconsistent, criteria answered, answers), in file order; and the reports
# per verdict, an incomplete interview under none of them.
INCOMPLETE = "incomplete"
clients = {}
per_verdict = {name: 0 for _, _, name in BANDS}
per_verdict[None] = 0
per_verdict[INCOMPLETE] = 0
incomplete = []
warnings = []
def band_of(score):
    return next((k for k, (low, high, _) in enumerate(BANDS) if low <= score <= high), -1)
for number, (date, first, last, born, typed) in enumerate(interviews, 1):
    yes = typed.count("y")
    stated, emptied = edits.get(number, (yes, False))
    verdict = None if emptied else severity(yes)
    per_verdict[verdict if len(typed) == 11 else INCOMPLETE] += 1
    born = born or ""
    # The cut copy after the eighth interview is numbered too.
    shown_number = number + (number > 8)
    if len(typed) < 11:
        incomplete.append({"number": str(shown_number), "identity": (first, last, born or "")})
    day, birth = valid(date), valid(born)
    # The assessment's own date, which leaves it out of the course, and the
    # birth date's doubts, which only flag the client.
    doubts, birth_doubts = [], []
    if not day:
        doubts.append(f"its assessment date {as_read(date)} is not a calendar date DD/MM/YYYY")
    if day and day > PAGE_DATE:
        doubts.append(f"its assessment date {date} is after the page's date 20/03/2026")
    # An age only at a plausible assessment date.
    day_ok = day if day and day <= PAGE_DATE else None
    age = day_ok and birth and day_ok.year - birth.year - ((day_ok.month, day_ok.day) < (birth.month, birth.day))
    if born and not birth:
        birth_doubts.append(f"its birth date {as_read(born)} is not a calendar date DD/MM/YYYY")
    elif day_ok and birth and birth > day_ok:
        birth_doubts.append(f"its birth date {born} is after its assessment date {date}")
    elif day_ok and birth and age > 120:
        birth_doubts.append(f"its birth date {born} makes the client over 120 years old on {date}")
    elif day_ok and birth and age < 10:
        birth_doubts.append(f"its birth date {born} makes the client under 10 years old on {date}")
    warnings += [f"report {shown_number}: {d}" for d in doubts + birth_doubts]
    clients.setdefault((first, last, born), []).append(
        {"day": day, "date": date, "number": shown_number, "stated": stated, "verdict": verdict,
         # A byte that is not UTF-8 makes the report inconsistent too.
         "inconsistent": stated != yes or as_read(first) != first, "answered": len(typed),
         "doubts": doubts + birth_doubts,
         "implausible": bool(doubts), "doubtful_birth": bool(birth_doubts),
         "answers": " ".join((typed + ["-"] * 11)[:11])})

def letters(word):
    """A word's letters and digits as a list of names orders them: without
    their diacritics (an o with a stroke is an o) and case, and without the
    other characters."""
    base = unicodedata.normalize("NFD", word.casefold().replace("ø", "o"))
    return [c for c in base if c.isalnum()]
# Last name, first name, birth date (dates as dates, before the rest); then
# each word whole: its letters, diacritics and case (lower before upper), and
# the bytes last.
def whole(word):
    nfd = unicodedata.normalize("NFD", word)
    return (letters(word), [c for c in nfd if unicodedata.combining(c)],
            [c.isupper() for c in nfd if c.isalnum()], word.encode())
import hashlib
def anchor(identity):
    raw = [w.encode("utf-8", "surrogateescape") for w in identity]
    return hashlib.sha256(b"".join(b"%d:%s," % (len(w), w) for w in raw)).hexdigest()[:12]
def order(identity):
    first, last, born = map(as_read, identity)
    date = valid(born)
    return (letters(last), letters(first), (0, date, []) if date else (1, None, letters(born)),
            whole(last), whole(first), whole(born), anchor(identity))
def words(r):
    return (f"{r['stated']} ({r['verdict'] or 'no valid verdict'}"
            + (", an inconsistent report)" if r["inconsistent"] else ")"))
def signed(n):
    return f"+{n}" if n > 0 else f"\u2212{-n}" if n < 0 else "0"

# Unicode's default-ignorable characters, from the data the build reads
# too, so that a duplicate's key is the same text as the program's.
ignorable = set()
for line in open("/usr/share/unicode/DerivedCoreProperties.txt", encoding="utf-8"):
    fields = [f.strip() for f in line.split("#")[0].split(";")]
    if len(fields) == 2 and fields[1] == "Default_Ignorable_Code_Point":
        low, _, high = fields[0].partition("..")
        ignorable.update(range(int(low, 16), int(high or low, 16) + 1))
def matched(word):
    kept = "".join(c for c in word if ord(c) not in ignorable)
    return unicodedata.normalize("NFD", unicodedata.normalize("NFD", kept).casefold())
def folded(word):
    """A name as one person's names match: its base letters and digits, case,
    diacritics, punctuation and spaces aside; a byte that is not UTF-8 stays
    itself; a name of no letters keys as it is matched whole."""
    base = unicodedata.normalize("NFD", matched(word).replace("ø", "o"))
    key = "".join(c for c in base if c.isalnum() or 0xDC80 <= ord(c) <= 0xDCFF)
    return key or "\0" + matched(word)
def name_key(identity):
    return (folded(identity[1]), folded(identity[0]))
def swapped(born):
    return born[3:5] + "/" + born[0:2] + born[5:] if len(born) == 10 and born[2] == born[5] == "/" else None

FLAGS = ["withdrawal new", "hazardous use new", "relapse", "worse", "new", "not improving",
         "lost to follow-up", "overdue", "due this week", "possible duplicate",
         "implausible date", "doubtful birth date", "same name, other birth date",
         "two interviews on one day", "incomplete"]
GROUPS = ["Relapse", "Safety alert", "Worse", "New", "Not improving", "Lost to follow-up",
          "Overdue", "Check the record", "Latest interview incomplete", "Improving",
          "No change yet", "No disorder", "In remission"]
# Clients of the same names, whatever their birth dates; among them, the
# possible duplicates: the same birth date, or one with the day and month
# swapped.
names = {}
for identity in clients:
    names.setdefault(name_key(identity), []).append(identity)
dup_of = {identity: {identity} for identity in clients}
for same_names in names.values():
    for x in same_names:
        for y in same_names:
            if matched(x[2]) == matched(y[2]) or (swapped(x[2]) and matched(swapped(x[2])) == matched(y[2])):
                joined = dup_of[x] | dup_of[y]
                for z in joined:
                    dup_of[z] = joined
dup_sets = {frozenset(v) for v in dup_of.values() if len(v) > 1}
def link(identity):
    """A link's text for a client: with the birth date when another client
    has the same names."""
    first, last, born = identity
    text = f"{shown(last)}, {shown(first)}"
    if len(names[name_key(identity)]) > 1:
        text += f", born {shown(born)}" if born else ", birth date not given"
    return text
def months_after(day, months):
    m = day.year * 12 + day.month - 1 + months
    return (m // 12, m % 12 + 1, day.day)
for r in incomplete:
    r["client"] = link(r["identity"])
    r["heading"] = f"{shown(r['identity'][1])}, {shown(r['identity'][0])}"
    del r["identity"]
def gap_length(days):
    months = round(days / 30.44)
    return f"{months} months" if months < 24 else f"{round(days / 365.25)} years"
expected = {"reports": len(interviews), "clients": [], "caseload": [],
            "severities": [per_verdict[name] for _, _, name in BANDS]
                          + [per_verdict[None], per_verdict[INCOMPLETE]],
            "clientSeverities": [0] * 6, "index": {},
            # The edited reports, and the one whose name is not UTF-8.
            "inconsistent": len(edits) + 1, "incomplete": incomplete, "warnings": warnings,
            "heading": f"Assessments in etohdsmv.txt on 20/03/2026: {len(clients)} clients"}
for rank, identity in enumerate(sorted(clients, key=order)):
    first, last, born = identity
    seen = clients[identity]
    heading = f"{shown(last)}, {shown(first)}"
    initial = letters(last)[:1]
    if initial and "a" <= initial[0] <= "z":
        expected["index"].setdefault(initial[0].upper(), heading)
    # Dated ones by date, same-day ones in the file's order; then the rest.
    rows = sorted((r for r in seen if r["day"]), key=lambda r: (r["day"], r["number"])) + \
        [r for r in seen if not r["day"]]
    # Plausible assessment dates only: calendar dates up to the page's
    # date. A doubtful birth date leaves every score in.
    current = [r for r in rows if not r["implausible"]]
    # The course: complete assessments of plausible dates.
    scored = [r for r in current if r["answered"] == 11]
    left_out = [r for r in current if r["answered"] < 11]
    implausible = [r for r in rows if r["implausible"]]
    latest = current[-1] if current else rows[-1]
    shown_row = scored[-1] if scored else latest
    yes = lambda r: [k for k, a in enumerate(r["answers"].split()) if a == "y"]
    # Days of two complete scores that differ: no trend from them.
    conflicts = sorted({r["day"] for r in scored
                        if len({s["stated"] for s in scored if s["day"] == r["day"]}) > 1})
    # Episodes: one begins at the first complete assessment and again when
    # full criteria (2 or more) follow a remission reached since the last
    # full criteria. Remission: after full criteria in the episode, every
    # later complete one with no criterion but craving (the fourth), over 3
    # months (early) or 12 (sustained).
    episode, relapse_after, remission, reached = 0, None, None, None
    run, full = None, None
    for k, r in enumerate(scored):
        remission = None
        if all(c == 3 for c in yes(r)):
            run = k if run is None else run
            if full is not None:
                start, end = scored[run]["day"], r["day"]
                end_key = (end.year, end.month, end.day)
                remission = ("sustained" if end_key >= months_after(start, 12) else
                             "early" if end_key >= months_after(start, 3) else None)
                reached = remission or reached
            continue
        run = None
        if len(yes(r)) >= 2:
            if reached:
                episode, relapse_after = k, reached
            reached, full = None, k
    flags = set()
    if scored:
        last_scored = scored[-1]
        due = last_scored["day"] + datetime.timedelta(days=OVERDUE_DAYS)
        overdue = PAGE_DATE > due
        if not overdue and (due - PAGE_DATE).days <= 7:
            flags.add("due this week")
        # Lost to follow-up or overdue, never both.
        if current and (PAGE_DATE - current[-1]["day"]).days > 2 * OVERDUE_DAYS:
            flags.add("lost to follow-up")
        elif overdue:
            flags.add("overdue")
        if len(scored) >= 2:
            fresh = set(yes(last_scored)) - set(yes(scored[-2]))
            if 10 in fresh:
                flags.add("withdrawal new")
            if 7 in fresh:
                flags.add("hazardous use new")
        single = episode == len(scored) - 1
        young = (PAGE_DATE - scored[episode]["day"]).days < 56
        if relapse_after and (single or young):
            flags.add("relapse")
        trend = [r for r in scored[episode:] if r["day"] not in conflicts]
        base = trend[0] if trend else None
        t = trend[-1] if trend else None
        earlier = [r for r in scored if t and r["day"] < t["day"] and r["day"] not in conflicts]
        prev = earlier[-1] if earlier else None
        worse = bool(t) and (t["stated"] - base["stated"] >= 2
                             or (prev is not None and t["stated"] - prev["stated"] >= 2))
        fell = bool(t) and base["stated"] - t["stated"] >= 2
        improving = fell and remission is None
        if (t and t["stated"] >= 2 and not fell and not overdue and remission is None
                and (t["day"] - base["day"]).days >= 56):
            flags.add("not improving")
        if worse:
            flags.add("worse")
        if last_scored["stated"] >= 2 and not overdue and (single or (young and not worse)):
            flags.add("new")
        no_disorder = all(r["stated"] < 2 for r in scored[episode:])
    else:
        improving = no_disorder = False
        t = base = prev = None
    if len(dup_of[identity]) > 1:
        flags.add("possible duplicate")
    if implausible:
        flags.add("implausible date")
    namesakes = [o for o in names[name_key(identity)] if o not in dup_of[identity]]
    if namesakes:
        flags.add("same name, other birth date")
    if conflicts:
        flags.add("two interviews on one day")
    if current and latest["answered"] < 11:
        flags.add("incomplete")
    if any(r["doubtful_birth"] for r in rows):
        flags.add("doubtful birth date")
    flag_list = [f + (f" after {relapse_after} remission" if f == "relapse" else "")
                 for f in FLAGS if f in flags]
    # The first group whose rule holds; a record that may mislead before
    # every group that reads the course, after the three urgent ones.
    misleading = {"possible duplicate", "implausible date", "two interviews on one day"}
    rules = [("Relapse", {"relapse"}), ("Safety alert", {"withdrawal new", "hazardous use new"}),
             ("Worse", {"worse"}), ("Check the record", misleading), ("New", {"new"}),
             ("Not improving", {"not improving"}), ("Lost to follow-up", {"lost to follow-up"}),
             ("Overdue", {"overdue"}),
             ("Check the record", {"same name, other birth date", "doubtful birth date"}),
             ("Latest interview incomplete", {"incomplete"})]
    group_name = next((g for g, rule in rules if rule & flags),
                      "In remission" if remission else "Improving" if improving
                      else "No disorder" if no_disorder else "No change yet")
    group = GROUPS.index(group_name)
    severity_cell = shown_row["verdict"] or "no valid verdict"
    if remission:
        before = severity(max(len(yes(r)) for r in scored[episode:run]))
        severity_cell += (f"; {before}, in {remission} remission: "
                          + ("305.00 / F10.11" if before == "mild" else "303.90 / F10.21")
                          + (f" as of {scored[-1]['day']:%d/%m/%Y}"
                             if flags & {"overdue", "lost to follow-up"} else ""))
    latest_cells = (["", ""] if shown_row["implausible"] else
                    [f"{shown_row['stated']}", severity_cell]
                    if shown_row["answered"] == 11 else
                    [f"{shown_row['stated']} (partial count)",
                     f"incomplete: {shown_row['answered']} of 11 answered"])
    # Each assessment of an implausible date on the row, score and date as
    # typed; and a record to check ranks by its highest score of all.
    also = "".join(f". Also {r['stated']}"
                   + (f", {r['verdict'] or 'no valid verdict'}" if r["answered"] == 11
                      else " (partial count)")
                   + f", typed {r['day'].strftime('%d/%m/%Y') if r['day'] else shown(r['date'])}: implausible"
                   for r in implausible)
    highest = max((r["stated"] for r in rows if r["answered"] == 11), default=0)
    rank_score = highest if group_name == "Check the record" else scored[-1]["stated"] if scored else 0
    shows_changes = t is not None and t is scored[-1]
    expected["clientSeverities"][
        5 if latest["answered"] < 11 else 4 if latest["verdict"] is None
        else [n for _, _, n in BANDS].index(latest["verdict"])] += 1
    expected["caseload"].append({
        "order": [group, not scored and group_name != "Check the record", -rank_score,
                  scored[-1]["day"].toordinal() if scored else 0, rank],
        "identity": identity, "group": group_name,
        "heading": heading, "link": link(identity), "flags": ", ".join(flag_list),
        "latest": f"{shown_row['day']:%d/%m/%Y}" if shown_row["implausible"] is False else None,
        "cells": latest_cells, "also": also,
        "others": ("Possibly the same person as "
                   + "; ".join(link(o) for o in sorted(dup_of[identity], key=order) if o != identity)
                   if len(dup_of[identity]) > 1 else ""),
        "days": str((PAGE_DATE - scored[-1]["day"]).days) if scored else "",
        "due": f"{scored[-1]['day'] + datetime.timedelta(days=OVERDUE_DAYS):%d/%m/%Y}" if scored else "",
        "previous": signed(t["stated"] - prev["stated"]) if shows_changes and prev else "",
        "baseline": signed(t["stated"] - base["stated"]) if shows_changes and base is not t else "",
        "episode": f"{scored[episode]['day']:%d/%m/%Y}" if scored else "",
        "baselineScore": str((base or scored[episode])["stated"]) if scored else "",
        "weeks": str((PAGE_DATE - scored[episode]["day"]).days // 7) if scored else "",
        "conflicts": "".join(f". Scores of {d:%d/%m/%Y}: "
                             + ", ".join(str(r["stated"]) for r in scored if r["day"] == d)
                             + " (no trend)" for d in conflicts),
        "contact": f"{latest['day']:%d/%m/%Y}" if scored else "",
        "due_this_week": "due this week" in flags})
    client = {"heading": heading,
              "named": [n for n in map(named, last + first) if n]
                       + [f"{n} more combining marks, not shown" for n in marks_runs(last + first)],
              "born": (f"Born {shown(born)}." if born else "Birth date not given.")
                      + (f" Flags: {', '.join(flag_list)}." if flag_list else ""),
              "numbers": [str(r["number"]) for r in rows],
              "answers": [r["answers"] for r in rows],
              "doubts": {str(r["number"]): r["doubts"] for r in rows if r["doubts"]},
              # The score and severity cells of the incomplete rows, by number.
              "incomplete": {str(r["number"]):
                             [f"{r['stated']} (partial count)",
                              f"incomplete: {r['answered']} of 11 answered"]
                             for r in rows if r["answered"] < 11},
              "left_out": None,
              "scores": [min(max(r["stated"], 0), 11) for r in scored],
              "days": [r["day"].toordinal() for r in scored],
              "labels": [str(r["stated"]) if 0 <= r["stated"] <= 11 else ">11" if r["stated"] > 11 else "<0"
                         for r in scored],
              "marked": [r["inconsistent"] for r in scored],
              # Days with more than one assessment on the chart, and the
              # gaps of a year or more, up to the page's date, which the
              # chart shortens (the line breaks only between points).
              "same_days": len({r["day"] for r in scored
                                if sum(1 for s in scored if s["day"] == r["day"]) > 1}),
              "gap_days": [d for d in [(y["day"] - x["day"]).days for x, y in zip(scored, scored[1:])]
                           + ([(PAGE_DATE - scored[-1]["day"]).days] if scored else []) if d >= 365],
              "breaks": sum(1 for x, y in zip(scored, scored[1:]) if (y["day"] - x["day"]).days >= 365),
              "caption": None,
              # The other clients it may be, and its namesakes of other
              # birth dates, in the page's order: each link's text and the
              # heading it leads to.
              "duplicates": [[link(o), f"{shown(o[1])}, {shown(o[0])}"] for o in sorted(
                  dup_of[identity], key=order) if o != identity],
              "namesakes": [[link(o), f"{shown(o[1])}, {shown(o[0])}"] for o in sorted(namesakes, key=order)],
              "implausible": len(implausible),
              # How it prints: a client of a few rows on one sheet, the long
              # history on several, each headed by the client.
              "print": "one sheet" if len(rows) <= 4 else
                       "Forty, Weekly. Born 10/10/1970." if heading == "Forty, Weekly" else None,
              "rowKeys": [[f"{r['day']:%d/%m/%Y}", r["answers"], str(r["number"])] for r in rows if r["day"]],
              "change": None,
              "inconsistent": sum(1 for r in seen if r["inconsistent"])}
    if left_out:
        one = len(left_out) == 1
        client["left_out"] = (
            f"Left out: the incomplete interview{'' if one else 's'} of "
            + ", ".join(f"{r['day']:%d/%m/%Y}" for r in left_out)
            + (", whose count of 'y' answers is partial, not a score." if one
               else ", whose counts of 'y' answers are partial, not scores."))
    if len(scored) >= 2:
        a, b = scored[0], scored[-1]
        client["caption"] = (f"All {len(scored)} scored assessments of the table, from "
                             f"{a['day']:%d/%m/%Y} to {b['day']:%d/%m/%Y}, to scale in time, up "
                             "to the page's date 20/03/2026, which the dashed line marks"
                             + ("; each gap of a year or more is shortened, marked // on "
                                "the axis and left as a break in the line ("
                                + ", ".join(map(gap_length, client["gap_days"])) + ")"
                                if client["gap_days"] else ""))
        on_first = sum(1 for r in scored if r["day"] == a["day"])
        on_last = sum(1 for r in scored if r["day"] == b["day"])
        if a["day"] == b["day"]:
            change = (f"All {len(scored)} dated assessments were on {a['day']:%d/%m/%Y}; in the "
                      f"file's order the score went from {words(a)} to {words(b)}.")
        else:
            change = (f"The score went from {words(a)} on {a['day']:%d/%m/%Y}"
                      + (f" (the first of {on_first} that day in the file's order)"
                         if on_first > 1 else "")
                      + f" to {words(b)} on {b['day']:%d/%m/%Y}"
                      + (f" (the last of {on_last} that day in the file's order)"
                         if on_last > 1 else "") + ".")
            if len(scored) >= 3:
                # The latest of the lowest and of the highest.
                low = max((r for r in scored if r["stated"] == min(s["stated"] for s in scored)),
                          key=lambda r: (r["day"], r["number"]))
                high = max((r for r in scored if r["stated"] == max(s["stated"] for s in scored)),
                           key=lambda r: (r["day"], r["number"]))
                p = scored[-2]
                change += (f" Lowest {words(low)}, last on {low['day']:%d/%m/%Y}; highest "
                           f"{words(high)}, last on {high['day']:%d/%m/%Y}. The last change: "
                           f"from {words(p)} on {p['day']:%d/%m/%Y} to {words(b)}.")
        client["change"] = change
    expected["clients"].append(client)
# Possible duplicates stand together, in the first group of any of them,
# ranked as the most pressing of them.
by_identity = {c["identity"]: c for c in expected["caseload"]}
for c in expected["caseload"]:
    c["order"] = c["order"] + [c["order"][4]]
for group_of in dup_sets:
    members = [by_identity[i] for i in group_of]
    joint = [min(m["order"][0] for m in members),
             all(m["order"][1] for m in members),
             min(m["order"][2] for m in members),
             min((m["order"][3] for m in members if not m["order"][1]), default=0),
             min(m["order"][4] for m in members)]
    for m in members:
        m["order"] = joint + [m["order"][5]]
        m["group"] = GROUPS[joint[0]]
expected["caseload"].sort(key=lambda c: c["order"])
expected["dueThisWeek"] = sum(1 for c in expected["caseload"] if c["due_this_week"])
for c in expected["caseload"]:
    del c["order"], c["identity"], c["due_this_week"]
# The hand-written readings, which the rules above must give too.
expected["cases"] = {f"{last}, {first}": {"group": group, "flags": flags, "severity": sev,
                                           "days": days, "due": due, "episode": episode,
                                           "contact": contact}
                     for first, last, _, group, flags, sev, days, due, episode, contact in CASES}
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
# Stray bytes after the last report: no report's, and counted apart.
open(path, "wb").write(data + b"\xff stray bytes!")
EOF

mkdir -p "$out"
rm -f "$out/page.html" "$out/page.png" "$out/page.pdf"
# The page's date is fixed, so that the page is the same on every run and
# platform; it comes from the environment variable here and from
# --page-date below.
export VORUVEZIRUD_PAGE_DATE=20/03/2026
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
problems, warnings = [], []
for line in open(sys.argv[1], encoding="utf-8"):
    m = re.fullmatch(r"voruvezirud-export: etohdsmv\.txt: line (\d+), byte (\d+): (.*)\n", line)
    if m and m[3].startswith("warning: "):
        warnings.append(m[3][len("warning: "):])
    elif not m:
        problems.append({"unparsed": line})
    else:
        # Whose it is: the cut copy of the first report keeps its first line.
        client = ("no report: stray bytes" if "belong to no report" in m[3]
                  else "Berg, Anna, born 02/05/1980" if " is damaged: " in m[3] else "")
        problems.append({"line": m[1], "byte": m[2], "sentence": m[3], "client": client})
expected = json.load(open(sys.argv[2], encoding="utf-8"))
if warnings != expected["warnings"]:
    print(f"FAIL: the warnings on standard error: {warnings} vs {expected['warnings']}")
    sys.exit(1)
expected["problems"] = problems
expected["damaged"] = sum(1 for p in problems if " is damaged: " in p.get("sentence", ""))
expected["stray"] = sum(1 for p in problems if "belong to no report" in p.get("sentence", ""))
json.dump(expected, open(sys.argv[2], "w", encoding="utf-8"), ensure_ascii=False)
EOF
check "standard error names each implausible date as a warning" [ $? -eq 0 ]

if [ "$reference" != - ]; then
  (cd "$run" && "$reference" --encoding UTF-8 --format html --output "$work/reference.html" etohdsmv.txt) \
    2>/dev/null
  same_bytes "the page and the reference build's page of the same file" \
    "$work/reference.html" "$out/page.html"
fi

cp "$work/expected.json" "$out/expected.json"
check "the page, as Chromium renders it and prints it" \
  node "$here/browser/check_page.mjs" "$out/page.html" "$work/expected.json" "$out/page.png" \
    "$work/anchors.json" "$out/page.pdf"

# A warning alone leaves the status at 0: a file of one client whose only
# report is dated after the page's date, given with --page-date, which
# wins over the environment.
mkdir "$work/future"
printf '%s\n' 05/07/2030 Kai Olsen 05/05/1960 n n n n n n n n n n n |
  (cd "$work/future" && "${questionnaire[@]}" >/dev/null 2>&1)
(cd "$work/future" && "${program[@]}" "${encoding[@]}" --format html --page-date 01/08/2030 \
  --output page.html etohdsmv.txt) 2>"$work/future-stderr"
status=$?
check "a page whose date is after the assessment gives status 0 (got $status) and no warning" \
  test "$status" -eq 0 -a ! -s "$work/future-stderr"
(cd "$work/future" && "${program[@]}" "${encoding[@]}" --format html --output page.html etohdsmv.txt) \
  2>"$work/future-stderr"
status=$?
check "an assessment after the page's date gives status 0 (got $status)" [ "$status" -eq 0 ]
# (Its line ends are the program's, CR LF on Windows.)
check "and is named as a warning" grep -qx \
  "voruvezirud-export: etohdsmv.txt: line 1, byte 0: warning: report 1: its assessment date 05/07/2030 is after the page's date 20/03/2026"$'\r'"\\?" \
  "$work/future-stderr"
(cd "$work/future" && "${program[@]}" --format html --page-date 31/02/2026 etohdsmv.txt) \
  >/dev/null 2>"$work/future-stderr"
status=$?
check "a page date that is no date is a usage error (got $status)" [ "$status" -eq 64 ]
check "which names the option" \
  grep -q "^voruvezirud-export: --page-date: '31/02/2026' is not a date DD/MM/YYYY" "$work/future-stderr"

(cd "$work/future" && "${program[@]}" --format csv --overdue-days 30 etohdsmv.txt) \
  >/dev/null 2>"$work/future-stderr"
status=$?
check "--overdue-days without --format html is a usage error (got $status)" [ "$status" -eq 64 ]

# The file grows by a client whose name sorts first and by another report of
# a client already there: every anchor of the first page still leads to the
# same person (check_page.mjs compares with the anchors it kept).
printf '%s\n' 19/03/2026 Aaron Aalto 01/01/1970 y n n n n n n n n n n |
  (cd "$run" && "${questionnaire[@]}" >/dev/null 2>&1)
printf '%s\n' 19/03/2026 Ida Quist 04/04/1964 y n n n n n n n n n n |
  (cd "$run" && "${questionnaire[@]}" >/dev/null 2>&1)
(cd "$run" && "${program[@]}" "${encoding[@]}" --format html --output "$work/grown.html" etohdsmv.txt) \
  2>/dev/null
check "the grown file's page keeps every anchor with its person" \
  node "$here/browser/check_anchors.mjs" "$work/grown.html" "$work/anchors.json"
echo "page: $out/page.html, screenshot: $out/page.png, print: $out/page.pdf"
finish
