#!/usr/bin/env python3
"""Checks what the exporter made of a report file against the interviews
that made the reports, field by field.

  check_export.py csv EXPECTED_JSONL STARTS REPORT_FILE CSV
  check_export.py fhir EXPECTED_JSONL STARTS REPORT_FILE BUNDLE

STARTS has a line per interview: the report file's size before it ran, which
is where its report starts.

EXPECTED_JSONL has a line per interview, a JSON list of what it stored: the
date, first name, last name, date of birth and the eleven answers ('-' for
none). Expected values come from the interviews and the verdict bands, never
from the exporter's own output.
"""
import csv
import datetime
import hashlib
import json
import sys

from verdict_bands import band_of

HEADER = ("report,line,offset,todays_date,first_name,last_name,date_of_birth,"
          + ",".join("answer_%d" % k for k in range(1, 12))
          + ",score,severity,dsm5_code,icd10cm_code,complete,consistent"
          + ",report_key,client_key"
          + "".join(",%s_typed,%s_correction_person,%s_correction_account"
                    ",%s_correction_date,%s_correction_reason" % ((field,) * 5)
                    for field in ("todays_date", "first_name", "last_name",
                                  "date_of_birth"))).split(",")
# The keys are the first 12 hex digits of the report's and client's digests.
KEY_DIGITS = 12

failures = []


def expect(what, expected, actual):
    if expected != actual:
        failures.append("%s: expected %r, got %r" % (what, expected, actual))


def verdict(interview):
    score = interview["answers"].count("y")
    band = band_of(score)
    return score, band


def complete(interview):
    """Whether every criterion was answered; an incomplete interview has no
    severity and no codes, only its partial count of yes answers."""
    return "-" not in interview["answers"]


def read_interviews(expected_path):
    interviews = []
    for line in open(expected_path, encoding="utf-8"):
        typed = json.loads(line)
        interviews.append({"todays_date": typed[0], "first_name": typed[1],
                           "last_name": typed[2], "date_of_birth": typed[3],
                           "answers": typed[4:], "typed": typed})
    return interviews


def check_csv(expected_path, starts_path, report_path, csv_path):
    interviews = read_interviews(expected_path)
    data = open(report_path, "rb").read()
    starts = [int(line) for line in open(starts_path)]
    ends = starts[1:] + [len(data)]
    raw = open(csv_path, "rb").read()
    expect("rows ending in CR LF", raw.count(b"\n"), raw.count(b"\r\n"))
    with open(csv_path, newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f, strict=True))
    expect("header", HEADER, rows[0] if rows else None)
    rows = rows[1:]
    expect("rows", len(interviews), len(rows))
    for number, (row, interview, start) in enumerate(zip(rows, interviews, starts), 1):
        score, band = verdict(interview)
        severity = band[2:] if complete(interview) else ("incomplete", "", "")
        fields = ([str(number), str(data.count(b"\n", 0, start) + 1), str(start)]
                  + interview["typed"] + [str(score)] + list(severity)
                  + ["true" if complete(interview) else "false", "true"]
                  + [sha256_hex(data[start:ends[number - 1]].replace(b"\r\n", b"\n"))[:KEY_DIGITS],
                     identity_digest(interview)[:KEY_DIGITS]]
                  # A file without corrections leaves their columns empty.
                  + [""] * 20)
        expect("report %d field count" % number, len(HEADER), len(row))
        for name, got, should in zip(HEADER, row, fields):
            expect("report %d %s" % (number, name), should, got)
    return "%d rows read back" % len(rows)


def fhir_date(typed):
    """The FHIR date of a DD/MM/YYYY date that exists, or None."""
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
    expect(what + " kept as typed", [typed] if typed else [], texts)


QUESTIONNAIRE = "urn:voruvezirud:questionnaire:alcohol-use-disorder-criteria|1.0"


def sha256_hex(data):
    return hashlib.sha256(data).hexdigest()


def identity_digest(interview):
    """The client's identifier: the three words as netstrings, hashed."""
    words = [interview[k].encode("utf-8") for k in ("first_name", "last_name", "date_of_birth")]
    return sha256_hex(b"".join(b"%d:%s," % (len(w), w) for w in words))


def identifier_of(resource, system):
    found = resource.get("identifier")
    found = found if isinstance(found, list) else [found]
    return [i.get("value") for i in found if i and i.get("system") == system]


def check_fhir(expected_path, starts_path, report_path, bundle_path):
    interviews = read_interviews(expected_path)
    data = open(report_path, "rb").read()
    starts = [int(line) for line in open(starts_path)]
    ends = starts[1:] + [len(data)]
    bundle = json.load(open(bundle_path, encoding="utf-8"))
    expect("resourceType", "Bundle", bundle.get("resourceType"))
    expect("type", "transaction", bundle.get("type"))
    entries = bundle.get("entry", [])
    questionnaire = entries[0]["resource"] if entries else {}
    expect("the Questionnaire first", QUESTIONNAIRE,
           "%s|%s" % (questionnaire.get("url"), questionnaire.get("version")))
    by_type = {}
    by_url = {}
    for entry in entries[1:]:
        by_type.setdefault(entry["resource"]["resourceType"], []).append(entry)
        by_url[entry["fullUrl"]] = entry["resource"]
    # One Patient per client, one response and observation per distinct report.
    clients = []
    for interview in interviews:
        if identity_digest(interview) not in clients:
            clients.append(identity_digest(interview))
    expect("patients", clients,
           [identifier_of(e["resource"], "urn:voruvezirud:client-sha256")[0]
            for e in by_type.get("Patient", [])])
    responses = by_type.get("QuestionnaireResponse", [])
    observations = by_type.get("Observation", [])
    expect("responses", len(interviews), len(responses))
    expect("observations", len(interviews), len(observations))
    for i, (interview, response, observation) in enumerate(zip(interviews, responses, observations)):
        what = "report %d " % (i + 1)
        r, o = response["resource"], observation["resource"]
        # The identifier is the same for a copy of the file with other line
        # ends: that of the report with LF line ends.
        digest = sha256_hex(data[starts[i]:ends[i]].replace(b"\r\n", b"\n"))
        expect(what + "identifier", [digest], identifier_of(r, "urn:voruvezirud:report-sha256"))
        expect(what + "observation identifier", [digest],
               identifier_of(o, "urn:voruvezirud:report-score-sha256"))
        for entry, system in ((response, "urn:voruvezirud:report-sha256"),
                              (observation, "urn:voruvezirud:report-score-sha256")):
            request = entry["request"]
            if complete(interview):
                expect(what + "created once", True,
                       digest in request.get("ifNoneExist", ""))
            else:
                # Put in place of what the server holds with its identifier.
                expect(what + "updated by identifier",
                       ("PUT", "%s?identifier=%s%%7C%s"
                        % (entry["resource"]["resourceType"], system, digest)),
                       (request.get("method"), request.get("url")))
        p = by_url.get(r["subject"]["reference"], {})
        expect(what + "subject", [identity_digest(interview)],
               identifier_of(p, "urn:voruvezirud:client-sha256"))
        expect(what + "observation subject", r["subject"]["reference"], o["subject"]["reference"])
        name = (p.get("name") or [{}])[0]
        expect(what + "family", interview["last_name"] or None, name.get("family"))
        expect(what + "given", [interview["first_name"]] if interview["first_name"] else None,
               name.get("given"))
        check_date(what + "birthDate", p, "birthDate", interview["date_of_birth"])
        expect(what + "questionnaire", QUESTIONNAIRE, r.get("questionnaire"))
        expect(what + "status", "completed" if complete(interview) else "stopped",
               r.get("status"))
        check_date(what + "authored", r, "authored", interview["todays_date"])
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
        if not complete(interview):
            # No score and no verdict: the Observation says it was not done.
            score, band = None, (None, None, None, None, "")
            expect(what + "no score because", "not-performed",
                   o.get("dataAbsentReason", {}).get("coding", [{}])[0].get("code"))
        expect(what + "score", score, o.get("valueInteger"))
        expect(what + "observation status", "final" if complete(interview) else "cancelled",
               o.get("status"))
        expect(what + "derivedFrom", response["fullUrl"], o["derivedFrom"][0]["reference"])
        codes = [c.get("code") for comp in o.get("component", [])
                 for c in comp.get("valueCodeableConcept", {}).get("coding", [])
                 if c.get("system") == "http://hl7.org/fhir/sid/icd-10-cm"]
        expect(what + "ICD-10-CM", [band[4]] if band[4] else [], codes)
    return "%d resources checked" % len(entries)


def main():
    checks = {"csv": check_csv, "fhir": check_fhir}
    done = checks[sys.argv[1]](*sys.argv[2:])
    for line in failures[:40]:
        print("FAIL:", line)
    print("%s, %d differences" % (done, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
