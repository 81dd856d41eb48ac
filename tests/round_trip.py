#!/usr/bin/env python3
"""Random interviews for the round trip through the questionnaire and the
exporter, and the checks of what the exporter gives back.

  round_trip.py make COUNT SEED FOLDER   writes FOLDER/input-NNN and FOLDER/expected.json
  round_trip.py csv EXPECTED REPORTS CSV  checks a CSV export field by field
  round_trip.py fhir EXPECTED BUNDLE      checks a FHIR Bundle field by field

Expected values come from what the questionnaire was given and from the
verdict bands, never from the exporter's own output.
"""
import csv
import json
import random
import sys

HEADER = (["report", "line", "offset", "todays_date", "first_name", "last_name",
           "date_of_birth"] + ["answer_%d" % k for k in range(1, 12)] +
          ["score", "severity", "dsm5_code", "icd10cm_code", "complete", "consistent"])

# Tally bands: lowest, highest, severity, DSM-5 code, ICD-10-CM code.
BANDS = [(0, 1, "none", "", ""), (2, 3, "mild", "305.00", "F10.10"),
         (4, 5, "moderate", "303.90", "F10.20"), (6, 11, "severe", "303.90", "F10.20")]

# Letters a clinic's names are made of, and the characters that need care in
# CSV and JSON.
LETTERS = list("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789") + \
    ["\u00e5", "\u00e4", "\u00f6", "\u00fc", "\u00df", "\u00e9", "\u00c6", "\u00d8",
     "\u0141", "\u4e2d", "\U0001F600", '"', ",", "'", ";", "=", "-", "&", "|", "\\"]
ANSWERS = ["y"] * 8 + ["n"] * 8 + ["Y", "N", "x", "-", "?", "1"]


def word(rng):
    return "".join(rng.choice(LETTERS) for _ in range(rng.randint(1, 12)))


def date(rng):
    kind = rng.random()
    if kind < 0.7:
        return "%02d/%02d/%04d" % (rng.randint(1, 28), rng.randint(1, 12), rng.randint(1920, 2026))
    return rng.choice(["31/02/2001", "29/02/2000", "29/02/2001", "13/13/1999",
                       "2001-02-03", "1/2/1990", "00/01/2000", word(rng)])


def make(count, seed, folder):
    rng = random.Random(seed)
    interviews = []
    for i in range(count):
        fields = [date(rng), word(rng), word(rng), date(rng)]
        answers = [rng.choice(ANSWERS) for _ in range(11)]
        interviews.append({"todays_date": fields[0], "first_name": fields[1],
                           "last_name": fields[2], "date_of_birth": fields[3],
                           "answers": answers})
        with open("%s/input-%03d" % (folder, i), "wb") as out:
            out.write(("\n".join(fields + answers) + "\n\n").encode("utf-8"))
    with open(folder + "/expected.json", "w", encoding="utf-8") as out:
        json.dump(interviews, out)


def verdict(interview):
    score = interview["answers"].count("y")
    band = next(b for b in BANDS if b[0] <= score <= b[1])
    return score, band


failures = []


def expect(what, expected, actual):
    if expected != actual:
        failures.append("%s: expected %r, got %r" % (what, expected, actual))


def check_csv(expected_path, reports_path, csv_path):
    interviews = json.load(open(expected_path, encoding="utf-8"))
    data = open(reports_path, "rb").read()
    # Where each report starts, found in the file itself.
    starts = []
    at = data.find(b"FIRST NAME:  ")
    while at >= 0:
        starts.append(at)
        at = data.find(b"FIRST NAME:  ", at + 1)
    raw = open(csv_path, "rb").read()
    expect("row ends", raw.count(b"\n"), raw.count(b"\r\n"))
    rows = list(csv.reader(open(csv_path, encoding="utf-8", newline="")))
    expect("header", HEADER, rows[0] if rows else None)
    expect("rows", len(interviews), len(rows) - 1)
    expect("reports in the file", len(interviews), len(starts))
    for i, (interview, row) in enumerate(zip(interviews, rows[1:])):
        score, band = verdict(interview)
        want = ([str(i + 1), str(data.count(b"\n", 0, starts[i]) + 1), str(starts[i]),
                 interview["todays_date"], interview["first_name"], interview["last_name"],
                 interview["date_of_birth"]] + interview["answers"] +
                [str(score), band[2], band[3], band[4],
                 "false" if "-" in interview["answers"] else "true", "true"])
        for name, w, a in zip(HEADER, want, row):
            expect("report %d %s" % (i + 1, name), w, a)
        expect("report %d field count" % (i + 1), len(HEADER), len(row))


def fhir_date(typed):
    """The FHIR date of a DD/MM/YYYY date that exists, or None."""
    import datetime
    parts = typed.split("/")
    if len(typed) != 10 or len(parts) != 3 or not all(p.isdigit() and p.isascii() for p in parts):
        return None
    try:
        return datetime.date(int(parts[2]), int(parts[1]), int(parts[0])).isoformat()
    except ValueError:
        return None


def check_date(what, resource, element, typed):
    date = fhir_date(typed)
    if date is not None:
        expect(what, date, resource.get(element))
        return
    expect(what + " left out", None, resource.get(element))
    texts = [e.get("valueString") for e in resource.get("_" + element, {}).get("extension", [])]
    expect(what + " kept as typed", [typed], texts)


def check_fhir(expected_path, bundle_path):
    interviews = json.load(open(expected_path, encoding="utf-8"))
    bundle = json.load(open(bundle_path, encoding="utf-8"))
    expect("resourceType", "Bundle", bundle.get("resourceType"))
    expect("type", "transaction", bundle.get("type"))
    entries = bundle.get("entry", [])
    expect("entries", 3 * len(interviews), len(entries))
    for i, interview in enumerate(interviews):
        what = "report %d " % (i + 1)
        patient, response, observation = entries[3 * i:3 * i + 3]
        p, r, o = patient["resource"], response["resource"], observation["resource"]
        expect(what + "resources", ["Patient", "QuestionnaireResponse", "Observation"],
               [p["resourceType"], r["resourceType"], o["resourceType"]])
        expect(what + "family", interview["last_name"], p["name"][0].get("family"))
        expect(what + "given", [interview["first_name"]], p["name"][0].get("given"))
        check_date(what + "birthDate", p, "birthDate", interview["date_of_birth"])
        expect(what + "patient created once", True, "ifNoneExist" in patient["request"])
        expect(what + "status", "completed", r.get("status"))
        expect(what + "subject", patient["fullUrl"], r["subject"]["reference"])
        check_date(what + "authored", r, "authored", interview["todays_date"])
        expect(what + "response created once", True, "ifNoneExist" in response["request"])
        items = r.get("item", [])
        expect(what + "linkIds", [str(k) for k in range(1, 12)], [it["linkId"] for it in items])
        for k, (answer, item) in enumerate(zip(interview["answers"], items)):
            given = item.get("answer")
            if answer == "-":
                expect(what + "answer %d" % (k + 1), None, given)
            elif answer in "yn":
                code = {"y": ("LA33-6", "Yes"), "n": ("LA32-8", "No")}[answer]
                coding = given[0]["valueCoding"] if given else {}
                expect(what + "answer %d" % (k + 1), ("http://loinc.org",) + code,
                       (coding.get("system"), coding.get("code"), coding.get("display")))
            else:
                expect(what + "answer %d" % (k + 1), [{"valueString": answer}], given)
        score, band = verdict(interview)
        expect(what + "score", score, o.get("valueInteger"))
        expect(what + "observation status", "final", o.get("status"))
        expect(what + "derivedFrom", response["fullUrl"], o["derivedFrom"][0]["reference"])
        codes = [c.get("code") for comp in o.get("component", [])
                 for c in comp.get("valueCodeableConcept", {}).get("coding", [])
                 if c.get("system") == "http://hl7.org/fhir/sid/icd-10-cm"]
        expect(what + "ICD-10-CM", [band[4]] if band[4] else [], codes)


def main():
    mode = sys.argv[1]
    if mode == "make":
        make(int(sys.argv[2]), int(sys.argv[3]), sys.argv[4])
        return 0
    if mode == "csv":
        check_csv(*sys.argv[2:5])
    elif mode == "fhir":
        check_fhir(*sys.argv[2:4])
    for line in failures[:40]:
        print("FAIL:", line)
    if failures:
        print("%d field(s) differ" % len(failures))
        return 1
    print("every field as given")
    return 0


if __name__ == "__main__":
    sys.exit(main())
