#!/usr/bin/env python3
"""Makes the interviews of the FHIR server scenario, and checks what a FHIR
server made of the exports sent to it.

  fhir_server_check.py interviews WORK SEED FIRST LATER [CLIENTS]
      writes WORK/input0, input1, ... (what the interviewer types) and
      WORK/expected.jsonl (a JSON list per interview: date, first name, last
      name, date of birth and the eleven answers): FIRST interviews of the
      twelve clients (or CLIENTS, the twelve and more of plain names), then
      LATER more that one more client joins
  fhir_server_check.py created EXPECTED_JSONL FROM TO
      the entries that a server which holds the first FROM interviews
      creates when it gets the first TO: the Questionnaire on the first
      send, a Patient per new client, a response and an observation per new
      report
  fhir_server_check.py held BASE
      the Patients, QuestionnaireResponses, Observations and Questionnaires
      that the server holds
  fhir_server_check.py reply REPLY
      the server's answer to a transaction: a transaction-response whose
      entries all succeeded
  fhir_server_check.py state BASE EXPECTED_JSONL COUNT LABEL
      what the server at BASE holds once the first COUNT interviews were
      sent: one Patient per client, one QuestionnaireResponse and one
      Observation per report, one Questionnaire; and each client, searched
      by name as a user would, holds exactly the responses and scores of
      their own reports

Expected values come from the interviews, never from the exporter's output.
"""
import collections
import json
import os
import random
import sys
import urllib.parse
import urllib.request

from check_export import fhir_date

# First name, last name, date of birth. Names hold the characters that
# search values must escape or percent-encode; two clients share a name and
# differ in their birth date only; one last name begins another, with the
# same first name and birth date (a server that matches names loosely must
# still keep them apart). Several birth dates are not dates.
CLIENTS = [
    ("Anna", "Smith,Jr", "01/02/1980"),
    ("Anna", "Smith,Jr", "02/01/1980"),
    ("Ben", "Smith,Jr", "31/02/1980"),
    ("x|y", "a$b", "15/07/1975"),
    ("Zoë", "back\\slash", "29/02/2001"),
    ("Tom&Jerry", "O'Brien", "03/03/1990"),
    ("a=b", "50%", "1980-05-02"),
    ("C++", 'Say"Hi"', "12/12/1960"),
    ("Łukasz", "Żółć", "unknown"),
    ("Ωmega", "中村", "07/08/1999"),
    ("Grün", "Berg", "05/05/1955"),
    ("Grün", "Bergström", "05/05/1955"),
]
# Only in the appended interviews: the same name as another client, and a
# different birth date that is not a date either.
LATER_CLIENT = ("Ben", "Smith,Jr", "00/00/1980")

failures = []


def expect(what, expected, actual):
    if expected != actual:
        failures.append("%s: expected %r, got %r" % (what, expected, actual))
    return expected == actual


def make_interviews(work, seed, first_count, later_count, client_count=len(CLIENTS)):
    rng = random.Random(int(seed))
    clients = CLIENTS + [("Client%d" % k, "Family%d" % k, "%02d/06/19%02d" % (k % 28 + 1, k % 100))
                         for k in range(int(client_count) - len(CLIENTS))]
    first = clients + [rng.choice(clients) for _ in range(int(first_count) - len(clients))]
    later = [LATER_CLIENT, LATER_CLIENT] + [rng.choice(clients) for _ in range(int(later_count) - 2)]
    rng.shuffle(first)
    rng.shuffle(later)
    seen = set()
    with open(work + "/expected.jsonl", "w", encoding="utf-8") as expected:
        for i, (given, family, birth) in enumerate(first + later):
            while True:
                date = f"{rng.randint(1, 28):02d}/{rng.randint(1, 12):02d}/2026"
                if i % 7 == 3:
                    date = "31/02/2026"
                answers = [rng.choice("yyynnnYx1") for _ in range(11)]
                typed = [date, given, family, birth] + answers
                # Reports with the same bytes are a case of their own.
                if tuple(typed) not in seen:
                    break
            seen.add(tuple(typed))
            with open(f"{work}/input{i}", "w", encoding="utf-8", newline="\n") as f:
                f.write("".join(t + "\n" for t in typed) + "\n")
            expected.write(json.dumps(typed, ensure_ascii=False) + "\n")
    return "%d interviews written" % (len(first) + len(later))


def check_reply(reply_path):
    reply = json.load(open(reply_path, encoding="utf-8"))
    expect("reply type", "transaction-response", reply.get("type"))
    statuses = [e.get("response", {}).get("status", "") for e in reply.get("entry", [])]
    for k, status in enumerate(statuses):
        if not status.startswith("2"):
            outcome = reply["entry"][k]["response"].get("outcome", {})
            texts = [i.get("details", {}).get("text") or i.get("diagnostics")
                     for i in outcome.get("issue", [])]
            expect("entry %d status" % k, "2xx", "%s %s" % (status, texts))
    tally = collections.Counter(s.split(" ")[0] for s in statuses)
    return "%d entries, status %s" % (len(statuses), dict(sorted(tally.items())))


def fhir_escape(value):
    """A search value escaped by FHIR's rules, then percent-encoded."""
    for c in "\\,$|":
        value = value.replace(c, "\\" + c)
    return urllib.parse.quote(value, safe="")


def search(base, query):
    # A server that needs a token gets the one in FHIR_CHECK_TOKEN.
    request = urllib.request.Request(base + "/" + query)
    if os.environ.get("FHIR_CHECK_TOKEN"):
        request.add_header("Authorization", "Bearer " + os.environ["FHIR_CHECK_TOKEN"])
    with urllib.request.urlopen(request, timeout=60) as reply:
        return json.load(reply)


def found(base, query):
    query += ("&" if "?" in query else "?") + "_count=1000"
    return [e["resource"] for e in search(base, query).get("entry", [])]


def is_client(patient, client):
    """Whether the patient has the client's very names and birth date, the
    date as a date or, when it is none, as typed."""
    given, family, birth = client
    name = (patient.get("name") or [{}])[0]
    if name.get("family") != family or name.get("given") != [given]:
        return False
    date = fhir_date(birth)
    if date is not None:
        return patient.get("birthDate") == date
    texts = [e.get("valueString") for e in patient.get("_birthDate", {}).get("extension", [])]
    return "birthDate" not in patient and birth in texts


def answers_of(response):
    """A response's answers as typed: y, n, or the character kept as text."""
    typed = []
    for item in response.get("item", []):
        answer = (item.get("answer") or [{}])[0]
        code = answer.get("valueCoding", {}).get("code")
        typed.append({"LA33-6": "y", "LA32-8": "n"}.get(code, answer.get("valueString", "-")))
    return tuple(typed)


def check_client(base, client, reports, canonicals):
    given, family, birth = client
    what = "client %s %s (%s)" % (given, family, birth)
    patients = found(base, "Patient?family:exact=%s&given:exact=%s"
                     % (fhir_escape(family), fhir_escape(given)))
    # A search may find more than asked for (the test server matches any
    # name that holds the value): the user picks their client from the list.
    mine = [p for p in patients if is_client(p, client)]
    if not expect(what + ": patients found by name and birth date", 1, len(mine)):
        return
    subject = "Patient/" + mine[0]["id"]
    responses = found(base, "QuestionnaireResponse?subject=" + subject)
    observations = found(base, "Observation?subject=" + subject)
    expected = collections.Counter(tuple(r[4:]) for r in reports)
    held = collections.Counter(answers_of(r) for r in responses)
    expect(what + ": reports without their response, and responses of no report of theirs",
           (0, 0), (sum((expected - held).values()), sum((held - expected).values())))
    expect(what + ": responses that name no Questionnaire the server holds", 0,
           len([r for r in responses if r.get("questionnaire") not in canonicals]))
    by_reference = {"QuestionnaireResponse/" + r["id"]: answers_of(r) for r in responses}
    # Each observation comes from one of the client's own responses and
    # scores its y answers; each response has one observation.
    sources = [((o.get("derivedFrom") or [{}])[0]).get("reference") for o in observations]
    expect(what + ": observations derived from others' responses", 0,
           len([s for s in sources if s not in by_reference]))
    expect(what + ": observations with a wrong score (response, score)", [],
           [(s, o.get("valueInteger")) for s, o in zip(sources, observations)
            if s in by_reference and by_reference[s].count("y") != o.get("valueInteger")])
    expect(what + ": observations of each response", [1] * len(by_reference),
           [sources.count(s) for s in sorted(by_reference)])


def check_state(base, expected_path, count, label):
    reports = [json.loads(line) for line in open(expected_path, encoding="utf-8")][:int(count)]
    clients = collections.defaultdict(list)
    for report in reports:
        clients[tuple(report[1:4])].append(report)
    held = {t: search(base, t + "?_summary=count").get("total")
            for t in ("Patient", "QuestionnaireResponse", "Observation", "Questionnaire")}
    should = {"Patient": len(clients), "QuestionnaireResponse": len(reports),
              "Observation": len(reports), "Questionnaire": 1}
    for resource_type, number in should.items():
        expect("%ss held" % resource_type, number, held[resource_type])
    # A response names its Questionnaire by url|version.
    canonicals = {"%s|%s" % (q.get("url"), q.get("version"))
                  for q in found(base, "Questionnaire")}
    for client, own in clients.items():
        check_client(base, client, own, canonicals)
    return ("%s: the server holds %d patients, %d responses, %d observations, "
            "%d questionnaires (should: %d, %d, %d, %d)"
            % ((label,) + tuple(held.values()) + tuple(should.values())))


def created_by(expected_path, sent_before, sent_now):
    reports = [json.loads(line) for line in open(expected_path, encoding="utf-8")]
    before = reports[:int(sent_before)]
    now = reports[int(sent_before):int(sent_now)]
    known = {tuple(r[1:4]) for r in before}
    new_clients = {tuple(r[1:4]) for r in now} - known
    # The interviews are all different reports.
    print((0 if before else 1) + len(new_clients) + 2 * len(now))
    return "entries created"


def held_by(base):
    print(" ".join(str(search(base, t + "?_summary=count").get("total"))
                   for t in ("Patient", "QuestionnaireResponse", "Observation", "Questionnaire")))
    return "held"


def main():
    checks = {"interviews": make_interviews, "reply": check_reply, "state": check_state,
              "created": created_by, "held": held_by}
    done = checks[sys.argv[1]](*sys.argv[2:])
    print("%s, %d differences" % (done, len(failures)))
    for line in failures[:30]:
        print("FAIL:", line)
    if len(failures) > 30:
        print("... and %d more" % (len(failures) - 30))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
