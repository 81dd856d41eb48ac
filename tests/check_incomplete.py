#!/usr/bin/env python3
"""The interviews that end early, and what every format must make of them.

  check_incomplete.py inputs DIR          writes DIR/input-NAME per case and
                                          DIR/cases, a line "NAME STATUS" each
  check_incomplete.py table TABLE         the table's lines and counts
  check_incomplete.py csv CSV             the CSV's severity columns
  check_incomplete.py fhir BUNDLE         the Bundle's responses and scores
  check_incomplete.py released IN OUT     IN's Bundle as earlier versions sent
                                          it: incomplete interviews as
                                          completed responses with final scores
  check_incomplete.py server BASE FORM    what the server holds of the reports:
                                          FORM is "released" or "current"

An interview is incomplete when any criterion went unanswered; then it has no
severity, in any format. Expected values come from the cases below and the
verdict bands, never from the exporter's own output.
"""
import csv
import json
import sys
import urllib.parse
import urllib.request

from verdict_bands import BANDS, band_of

# Name, the words typed (date, first name, last name, date of birth), the
# answers typed. The input ends where the case's words end.
CASES = [
    ("complete", ["01/03/2025", "Kim", "Park", "03/03/1983"], "yynnnnnnnyn"),
    ("three_of_eleven", ["02/03/2025", "Kim", "Park", "03/03/1983"], "yyn"),
    ("none_answered", ["03/03/2025", "Lea", "Moss", "04/04/1974"], ""),
    ("no_birth_date", ["04/03/2025", "Ola", "Nord"], ""),
    ("nothing_typed", [], ""),
    # The same client again: first an interview that ended early, then a
    # complete one.
    ("same_client_incomplete", ["05/03/2025", "Kim", "Park", "03/03/1983"], "yyyyyy"),
    ("same_client_complete", ["06/03/2025", "Kim", "Park", "03/03/1983"], "nnnnnnnnnnn"),
]


failures = []


def expect(what, expected, actual):
    if expected != actual:
        failures.append("%s: expected %r, got %r" % (what, expected, actual))


def saved():
    """The cases that leave a report, in file order, with what it holds."""
    reports = []
    for name, words, answers in CASES:
        if not words:
            continue
        yes = answers.count("y")
        band = band_of(yes)
        reports.append({"name": name, "words": words + [""] * (4 - len(words)),
                        "answered": len(answers), "yes": yes,
                        "complete": len(answers) == 11, "band": band})
    return reports


def inputs(folder):
    with open(folder + "/cases", "w") as listing:
        for name, words, answers in CASES:
            with open("%s/input-%s" % (folder, name), "w", newline="\n") as f:
                f.write("".join(w + "\n" for w in words + list(answers)))
            status = 0 if len(answers) == 11 else 2
            listing.write("%s %d\n" % (name, status))


def check_table(path):
    lines = open(path, encoding="utf-8").read().split("\n")
    rows = [line for line in lines[1:] if line[:6].strip().isdigit()]
    reports = saved()
    expect("table rows", len(reports), len(rows))
    for row, report in zip(rows, reports):
        what = "table: " + report["name"]
        # The score column and the severity after it.
        tail = row[64:]
        if report["complete"]:
            expect(what, "%5d  %s" % (report["yes"], report["band"][2]), tail)
        else:
            expect(what, "    -  incomplete: %d of 11 answered, %d yes"
                   % (report["answered"], report["yes"]), tail)
    counts = {}
    for line in lines:
        if ":" in line or line.startswith("  "):
            key, _, value = line.strip().partition(":" if ":" in line else " ")
            counts[key.strip()] = value.strip()
    complete = [r for r in reports if r["complete"]]
    for band in BANDS:
        expect("table: %s count" % band[2], str(sum(r["band"] == band for r in complete)),
               counts.get(band[2]))
    expect("table: incomplete count", str(len(reports) - len(complete)), counts.get("incomplete"))
    expect("table: reports count", str(len(reports)), counts.get("reports"))


def check_csv(path):
    with open(path, newline="", encoding="utf-8") as f:
        rows = list(csv.DictReader(f))
    reports = saved()
    expect("CSV rows", len(reports), len(rows))
    for row, report in zip(rows, reports):
        what = "CSV: " + report["name"]
        band = report["band"]
        expected = (band[2], band[3], band[4], "true") if report["complete"] else \
            ("incomplete", "", "", "false")
        expect(what, expected,
               (row["severity"], row["dsm5_code"], row["icd10cm_code"], row["complete"]))
        expect(what + " score", str(report["yes"]), row["score"])


def resources(bundle, kind):
    return [e for e in bundle["entry"] if e["resource"]["resourceType"] == kind]


def check_fhir(path):
    bundle = json.load(open(path, encoding="utf-8"))
    reports = saved()
    responses = resources(bundle, "QuestionnaireResponse")
    observations = resources(bundle, "Observation")
    expect("FHIR responses", len(reports), len(responses))
    for report, response, observation in zip(reports, responses, observations):
        what = "FHIR: " + report["name"]
        r, o = response["resource"], observation["resource"]
        answered = sum("answer" in item for item in r["item"])
        expect(what + " answers given", report["answered"], answered)
        if report["complete"]:
            expect(what, ("completed", "final", report["yes"], "POST", "POST"),
                   (r["status"], o["status"], o.get("valueInteger"),
                    response["request"]["method"], observation["request"]["method"]))
        else:
            expect(what, ("stopped", "cancelled", None, None, "PUT", "PUT"),
                   (r["status"], o["status"], o.get("valueInteger"), o.get("component"),
                    response["request"]["method"], observation["request"]["method"]))


def released(source, target):
    """What the released exporter sent: every report as a completed response
    and a final score, each created only where the server had none."""
    bundle = json.load(open(source, encoding="utf-8"))
    for entry in bundle["entry"]:
        request, resource = entry["request"], entry["resource"]
        if request["method"] != "PUT":
            continue
        kind, _, condition = request["url"].partition("?")
        entry["request"] = {"method": "POST", "url": kind,
                            "ifNoneExist": urllib.parse.unquote(condition)}
        if kind == "QuestionnaireResponse":
            resource["status"] = "completed"
        else:
            resource["status"] = "final"
            resource.pop("dataAbsentReason", None)
            resource.pop("note", None)
            report = next(r for r in saved() if not r["complete"]
                          and resource["effectiveDateTime"] == iso(r["words"][0]))
            resource["valueInteger"] = report["yes"]
    json.dump(bundle, open(target, "w", encoding="utf-8"))


def iso(date):
    day, month, year = date.split("/")
    return "%s-%s-%s" % (year, month, day)


def search(base, kind, query):
    url = "%s/%s?%s" % (base, kind, urllib.parse.urlencode(query))
    with urllib.request.urlopen(url, timeout=60) as reply:
        return [e["resource"] for e in json.load(reply).get("entry", [])]


def check_server(base, form):
    for report in saved():
        what = "server (%s): %s" % (form, report["name"])
        date = iso(report["words"][0])
        held = search(base, "QuestionnaireResponse", {"authored": date})
        scores = search(base, "Observation", {"date": date})
        expect(what + ": one response", 1, len(held))
        expect(what + ": one score", 1, len(scores))
        if not held or not scores:
            continue
        r, o = held[0], scores[0]
        if report["complete"] or form == "released":
            expect(what, ("completed", "final", report["yes"]),
                   (r["status"], o["status"], o.get("valueInteger")))
        else:
            expect(what, ("stopped", "cancelled", None),
                   (r["status"], o["status"], o.get("valueInteger")))
        # The score stays tied to its response and its client.
        expect(what + ": score from its response", "QuestionnaireResponse/" + r["id"],
               o["derivedFrom"][0]["reference"])
        expect(what + ": same client", r["subject"]["reference"], o["subject"]["reference"])


def main():
    command, args = sys.argv[1], sys.argv[2:]
    if command == "inputs":
        inputs(*args)
        return 0
    {"table": check_table, "csv": check_csv, "fhir": check_fhir,
     "released": released, "server": check_server}[command](*args)
    for line in failures:
        print("FAIL:", line)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
