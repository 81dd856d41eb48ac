#include "export/fhir/fhir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "export/base/format.h"
#include "export/base/report_fields.h"
#include "export/export_sink.h"
#include "export/fhir/fhir_bundles.h"
#include "export/fhir/fhir_values.h"
#include "platform/sha256.h"
#include "report/criteria.h"
#include "report/report.h"
#include "report/scoring.h"

namespace voruvezirud {
namespace {

using nlohmann::json;

const char kLoinc[] = "http://loinc.org";
const char kIcd10cm[] = "http://hl7.org/fhir/sid/icd-10-cm";
const char kOriginalText[] =
    "http://hl7.org/fhir/StructureDefinition/originalText";

// The digest the reader gives a report: that of its bytes as the
// questionnaire writes them.
void setDigest(ReadReport& report) {
  report.digest = sha256(composeReport(report.record));
  report.clientIdentity = clientIdentityOf(report.record);
}

// A whole report as the reader hands it over; consistent unless a problem is
// given. Tests that change its words call setDigest() again.
ReadReport makeReport(const std::string& answers, int statedScore,
                      std::uint64_t number = 1,
                      const std::string& problem = "") {
  ReadReport report;
  report.number = number;
  report.place = {1, 0};
  report.record.todaysDate = "13/12/2026";
  report.record.firstName = "Anna";
  report.record.lastName = "Berg";
  report.record.dateOfBirth = "02/05/1980";
  for (std::size_t k = 0; k < kCriterionCount; ++k) {
    report.record.answers[k] = answers.at(k);
    // As the reader gives them, converted like the words.
    std::size_t badAt = 0;
    utf8Decoder().toUtf8(answers.substr(k, 1), report.answerTexts[k], badAt);
  }
  report.record.yesTally = statedScore;
  report.band = bandFor(statedScore);
  report.complete = answeredAll(report.record);
  report.consistent = problem.empty();
  if (!problem.empty()) report.problems.push_back({problem, report.place});
  setDigest(report);
  return report;
}

// What the exporter hands the format, and what the format names.
struct Export {
  std::string text;
  // Per report that the format could write only in part: its number and
  // what was left out.
  std::vector<std::pair<std::uint64_t, std::string>> partial;
  // Each warning of a report that the format still wrote whole.
  std::vector<std::string> warnings;
};

// Keeps what a format tells of its reports.
struct KeptNotices : FormatNotices {
  explicit KeptNotices(Export& into) : kept(into) {}
  void partlyWritten(const ReadReport& report,
                     const std::string& what) override {
    kept.partial.emplace_back(report.number, what);
  }
  void warn(const ReadReport&, const std::string& what) override {
    kept.warnings.push_back(what);
  }
  Export& kept;
};

Export exportOf(const std::vector<ReadReport>& reports) {
  std::ostringstream out;
  Export result;
  KeptNotices notices(result);
  const auto format = makeFhirFormat({out, notices, PageSettings()});
  for (const ReadReport& report : reports) format->add(report);
  format->finish(ExportSummary{});
  result.text = out.str();
  return result;
}

std::string exported(const std::vector<ReadReport>& reports) {
  return exportOf(reports).text;
}

json bundleOf(const std::vector<ReadReport>& reports) {
  return json::parse(exported(reports));
}

// The entries of the Bundle of a whole file, as the exporter reads it, with
// the exporter's own sink; the file holds no damage.
json bundleOfFile(const std::string& bytes) {
  std::istringstream in(bytes);
  StreamSource source(in);
  std::ostringstream out;
  std::ostringstream err;
  const std::string name = "reports.txt";
  ReportNotices notices(name, err);
  const auto format = makeFhirFormat({out, notices, PageSettings()});
  ExportSink sink(name, name, *format, notices, err);
  readReports(source, utf8Decoder(), sink, sha256);
  format->finish(sink.summary());
  EXPECT_EQ(sink.summary().damaged, 0U) << err.str();
  return json::parse(out.str()).at("entry");
}

// The entries of one type, in Bundle order.
std::vector<json> entriesOfType(const json& entries, const std::string& type) {
  std::vector<json> found;
  for (const json& entry : entries) {
    if (entry.at("resource").at("resourceType") == type) found.push_back(entry);
  }
  return found;
}

// The entries of one report: Patient, QuestionnaireResponse, Observation
// (after the Questionnaire).
struct Entries {
  json patient;
  json response;
  json observation;
};

Entries entriesOf(const ReadReport& report) {
  const json bundle = bundleOf({report});
  const json& entry = bundle.at("entry");
  EXPECT_EQ(entry.size(), 4U);
  return {entry.at(1), entry.at(2), entry.at(3)};
}

std::string conditionOf(const json& entry) {
  return entry.at("request").at("ifNoneExist");
}

// The conditions as a server gets them: the systems need no escape, and the
// '|' between system and value is percent-encoded.
std::string identifierCondition(const std::string& system,
                                const std::string& value) {
  const std::map<std::string, std::string> encoded = {
      {kFhirClientSystem, "urn:voruvezirud:client-sha256"},
      {kFhirReportSystem, "urn:voruvezirud:report-sha256"},
      {kFhirScoreSystem, "urn:voruvezirud:report-score-sha256"},
  };
  return "identifier=" + encoded.at(system) + "%7C" + value;
}

TEST(FhirFormat, NoReportsGiveAnEmptyTransactionBundle) {
  const json bundle = bundleOf({});
  EXPECT_EQ(bundle.at("resourceType"), "Bundle");
  EXPECT_EQ(bundle.at("type"), "transaction");
  // FHIR allows no empty array: the Bundle has no entry at all.
  EXPECT_FALSE(bundle.contains("entry"));
}

TEST(FhirFormat, EachReportGivesLinkedEntriesAfterTheQuestionnaire) {
  std::vector<ReadReport> reports = {makeReport("yynnnnnnnnn", 2, 1),
                                     makeReport("yyyynnnnnnn", 4, 2),
                                     makeReport("nnnnnnnnnnn", 0, 3)};
  // Three clients, so that each report has a Patient of its own.
  for (std::size_t r = 0; r < reports.size(); ++r) {
    reports[r].record.firstName = "Anna" + std::to_string(r);
    setDigest(reports[r]);
  }
  const json bundle = bundleOf(reports);
  EXPECT_EQ(bundle.at("type"), "transaction");
  const json& entry = bundle.at("entry");
  ASSERT_EQ(entry.size(), 10U);
  EXPECT_EQ(entry.at(0).at("resource").at("resourceType"), "Questionnaire");
  std::vector<std::string> urls;
  for (const json& e : entry) {
    EXPECT_EQ(e.at("request").at("method"), "POST");
    EXPECT_EQ(e.at("request").at("url"), e.at("resource").at("resourceType"));
    // Every entry is created only if the server has none like it.
    EXPECT_FALSE(conditionOf(e).empty());
    const std::string url = e.at("fullUrl");
    EXPECT_EQ(url.rfind("urn:uuid:", 0), 0U) << url;
    EXPECT_EQ(url.size(), 9U + 36U) << url;
    urls.push_back(url);
  }
  for (std::size_t r = 0; r < 3; ++r) {
    const json& patient = entry.at(1 + 3 * r);
    const json& response = entry.at(2 + 3 * r);
    const json& observation = entry.at(3 + 3 * r);
    EXPECT_EQ(patient.at("resource").at("resourceType"), "Patient");
    EXPECT_EQ(response.at("resource").at("resourceType"),
              "QuestionnaireResponse");
    EXPECT_EQ(observation.at("resource").at("resourceType"), "Observation");
    EXPECT_EQ(response.at("resource").at("subject").at("reference"),
              patient.at("fullUrl"));
    EXPECT_EQ(observation.at("resource").at("subject").at("reference"),
              patient.at("fullUrl"));
    EXPECT_EQ(
        observation.at("resource").at("derivedFrom").at(0).at("reference"),
        response.at("fullUrl"));
    EXPECT_EQ(observation.at("resource").at("valueInteger"),
              std::vector<int>({2, 4, 0})[r]);
  }
  std::sort(urls.begin(), urls.end());
  EXPECT_EQ(std::unique(urls.begin(), urls.end()), urls.end());
}

// The Bundle goes out in pieces as the reports come, so that memory does not
// grow with the file: never more than a few hundred reports are held back.
TEST(FhirFormat, WritesAsTheReportsCome) {
  std::ostringstream out;
  const auto format = makeFhirFormat({out, unheardNotices(), PageSettings()});
  std::vector<std::string> seen;
  std::size_t heldBack = 0;
  // Enough for the output to be written in several pieces.
  for (int r = 0; r < 150; ++r) {
    ReadReport report =
        makeReport("yynnnnnnnnn", 2, static_cast<std::uint64_t>(r) + 1);
    report.record.firstName = "Anna" + std::to_string(r);
    setDigest(report);
    format->add(report);
    // The length as written so far, without copying what was written.
    const auto written = static_cast<std::size_t>(out.tellp());
    heldBack =
        written == (seen.empty() ? 0 : seen.back().size()) ? heldBack + 1 : 0;
    EXPECT_LT(heldBack, 200U) << "after report " << r + 1;
    if (seen.empty() || written != seen.back().size()) {
      seen.push_back(out.str());
    }
  }
  format->finish(ExportSummary{});
  EXPECT_EQ(json::parse(out.str()).at("entry").size(), 451U);
  EXPECT_GE(seen.size(), 3U);
  for (const std::string& part : seen) {
    EXPECT_EQ(out.str().compare(0, part.size(), part), 0);
  }
}

// The Questionnaire's items are the criteria as the report shows them, and
// every response names it by its canonical url and version.
TEST(FhirFormat, QuestionnaireHoldsTheCriteriaAndEveryResponseNamesIt) {
  const json entries = bundleOf({makeReport("ynYnnnnnnnn", 1, 1),
                                 makeReport("yynnnnnnnnn", 2, 2)})
                           .at("entry");
  ASSERT_EQ(entriesOfType(entries, "Questionnaire").size(), 1U);
  const json& entry = entries.at(0);
  const json& questionnaire = entry.at("resource");
  EXPECT_EQ(questionnaire.at("url"), kFhirQuestionnaireUrl);
  EXPECT_EQ(questionnaire.at("version"), kFhirQuestionnaireVersion);
  EXPECT_EQ(questionnaire.at("status"), "active");
  EXPECT_FALSE(std::string(questionnaire.at("name")).empty());
  EXPECT_FALSE(std::string(questionnaire.at("title")).empty());
  EXPECT_EQ(conditionOf(entry),
            "url=urn:voruvezirud:questionnaire:alcohol-use-disorder-criteria"
            "&version=1.0");
  const json options = {
      {{"valueCoding",
        {{"system", kLoinc}, {"code", "LA33-6"}, {"display", "Yes"}}}},
      {{"valueCoding",
        {{"system", kLoinc}, {"code", "LA32-8"}, {"display", "No"}}}}};
  const json& items = questionnaire.at("item");
  ASSERT_EQ(items.size(), kCriterionCount);
  for (std::size_t k = 0; k < kCriterionCount; ++k) {
    SCOPED_TRACE("criterion " + std::to_string(k + 1));
    const json& item = items.at(k);
    EXPECT_EQ(item.at("linkId"), std::to_string(k + 1));
    EXPECT_EQ(item.at("type"), "open-choice");
    EXPECT_EQ(item.at("answerOption"), options);
    // The catalogue's report form is the number, the text and the label.
    std::istringstream form(kCriteria[k].reportForm);
    std::vector<std::string> words;
    for (std::string word; form >> word;) words.push_back(word);
    std::istringstream text(item.at("text").get<std::string>());
    std::vector<std::string> textWords = {std::to_string(k + 1) + "."};
    for (std::string word; text >> word;) textWords.push_back(word);
    textWords.push_back("Answer:");
    EXPECT_EQ(textWords, words);
  }
  for (const json& response : entriesOfType(entries, "QuestionnaireResponse")) {
    EXPECT_EQ(
        response.at("resource").at("questionnaire"),
        std::string(kFhirQuestionnaireUrl) + "|" + kFhirQuestionnaireVersion);
    const json& answered = response.at("resource").at("item");
    for (std::size_t k = 0; k < kCriterionCount; ++k) {
      EXPECT_EQ(answered.at(k).at("text"), items.at(k).at("text"));
    }
  }
}

// A client is the same client when all three identifying words are the same
// as typed; the Bundle holds one Patient for them, and each of their reports
// refers to it.
TEST(FhirFormat, OnePatientPerClientFoundAgainByTheIdentityAsTyped) {
  struct Client {
    const char* first;
    const char* last;
    const char* born;
    // SHA-256 of the netstrings "4:Anna,4:Berg,10:02/05/1980," ..., in hex.
    const char* identifier;
  };
  const Client clients[] = {
      {"Anna", "Berg", "02/05/1980",
       "8d68e6911477d8853dde994e1f74bc94f771fa3800d103d145ca57062a9f5342"},
      {"anna", "Berg", "02/05/1980",
       "820be1ce6908bef2d63653f65a2e36f2b1c04b47f8442410a1ab148ed3ffb1d7"},
      {"Anna", "Berg", "03/05/1980",
       "4f0958043b913e7d0ab1088fba6ef1fcfbac5da93a3ca1c02a1cefaef0d34b23"},
      // Words that join to the same text are still different words.
      {"AnnaB", "erg", "02/05/1980",
       "ffe25b02c7f0bc3c62d4abb45ca73583b63f39147c1a7b3a44f376f35f3ba434"},
      // Characters that mean something in a search, and a birth date that
      // is not a date.
      {"Smith,Jr", "a$b|c\\d", "31/02/2000",
       "0fbf262b53c1fa499ff0761a002fc94a237b3e98a3957b56eee59ca8e85a3651"},
      {"", "Berg", "",
       "fea62720bdd37de1ce914b756805aa0e24261a773490328d2b07b03a019377cd"},
  };
  std::vector<ReadReport> reports;
  for (int round = 0; round < 2; ++round) {
    for (const Client& c : clients) {
      ReadReport report = makeReport(round == 0 ? "nnnnnnnnnnn" : "ynnnnnnnnnn",
                                     round, reports.size() + 1);
      report.record.firstName = c.first;
      report.record.lastName = c.last;
      report.record.dateOfBirth = c.born;
      setDigest(report);
      reports.push_back(report);
    }
  }
  const json entries = bundleOf(reports).at("entry");
  const std::vector<json> patients = entriesOfType(entries, "Patient");
  const std::vector<json> responses =
      entriesOfType(entries, "QuestionnaireResponse");
  ASSERT_EQ(patients.size(), std::size(clients));
  ASSERT_EQ(responses.size(), reports.size());
  std::set<std::string> identifiers;
  for (std::size_t i = 0; i < std::size(clients); ++i) {
    const Client& c = clients[i];
    const json& patient = patients[i];
    const std::string hex = c.identifier;
    EXPECT_EQ(patient.at("resource").at("identifier"),
              json::array({{{"system", kFhirClientSystem}, {"value", hex}}}));
    EXPECT_EQ(conditionOf(patient),
              identifierCondition(kFhirClientSystem, hex));
    identifiers.insert(hex);
    const json& name = patient.at("resource").at("name").at(0);
    EXPECT_EQ(name.at("family"), c.last);
    if (*c.first == '\0') {
      EXPECT_FALSE(name.contains("given"));
    } else {
      EXPECT_EQ(name.at("given"), json::array({c.first}));
    }
    // Both of the client's reports refer to the one Patient.
    for (std::size_t r : {i, i + std::size(clients)}) {
      EXPECT_EQ(responses[r].at("resource").at("subject").at("reference"),
                patient.at("fullUrl"))
          << "report " << r + 1;
    }
  }
  EXPECT_EQ(identifiers.size(), std::size(clients));
}

// Each report is identified by the SHA-256 of its bytes, in full: its
// response, and its Observation under an identifier of its own.
TEST(FhirFormat, ReportsAreIdentifiedByTheirBytesDigest) {
  const ReadReport report = makeReport("yynnnnnnnnn", 2);
  // sha256sum of the report file that the questionnaire writes for these
  // words and answers on Linux.
  const std::string hex =
      "8aec56d3530fab60067d0ee91bbd8915e5d3e94ce2465f3fcc3bd381f96e6408";
  const Entries entries = entriesOf(report);
  EXPECT_EQ(entries.response.at("resource").at("identifier"),
            json({{"system", kFhirReportSystem}, {"value", hex}}));
  EXPECT_EQ(conditionOf(entries.response),
            identifierCondition(kFhirReportSystem, hex));
  EXPECT_EQ(entries.observation.at("resource").at("identifier"),
            json::array({{{"system", kFhirScoreSystem}, {"value", hex}}}));
  EXPECT_EQ(conditionOf(entries.observation),
            identifierCondition(kFhirScoreSystem, hex));
}

// Read from a file as the exporter reads it: two clients whose reports
// differ in one word never share an identifier (with a 64-bit FNV-1a digest,
// these two first names gave both reports the same one), a copy of a report
// is the same assessment and is sent once, and the reports of a file keep
// their entries, word for word, when the file grows.
TEST(FhirFormat, IdentifiersComeFromTheFileAndSurviveItsGrowth) {
  AssessmentRecord first = makeReport("yynnnnnnnnn", 2).record;
  first.firstName = "bD79QQRlqjJ";
  AssessmentRecord second = first;
  second.firstName = "ZiSqDx8qaXD";
  AssessmentRecord later = first;
  later.todaysDate = "14/12/2026";
  const std::string a = composeReport(first);
  const std::string b = composeReport(second);
  const std::string c = composeReport(later);

  const json small = bundleOfFile(a + b);
  std::set<std::string> identifiers;
  for (const json& response : entriesOfType(small, "QuestionnaireResponse")) {
    identifiers.insert(response.at("resource").at("identifier").at("value"));
  }
  EXPECT_EQ(identifiers.size(), 2U);

  // The same file joined with itself holds nothing more.
  EXPECT_EQ(bundleOfFile(a + b + a + b), small);

  const json grown = bundleOfFile(a + b + c);
  ASSERT_EQ(grown.size(), small.size() + 2);
  for (std::size_t k = 0; k < small.size(); ++k) {
    EXPECT_EQ(grown.at(k), small.at(k)) << "entry " << k;
  }
  // The new report's client is the first one's.
  EXPECT_EQ(entriesOfType(grown, "Patient").size(), 2U);
  EXPECT_EQ(grown.back().at("resource").at("subject").at("reference"),
            grown.at(1).at("fullUrl"));
}

// A copy of the file with CR LF line ends (a Windows copy, unix2dos, git's
// autocrlf) sends the very same entries, and so a mixed file's reports are
// each identified as if written with LF.
TEST(FhirFormat, LineEndsDoNotChangeTheEntries) {
  std::string lf;
  for (int i = 0; i < 3; ++i) {
    AssessmentRecord record = makeReport("yynnnnnnnnn", 2).record;
    record.firstName = "Anna" + std::to_string(i);
    lf += composeReport(record);
  }
  std::string crlf;
  for (const char c : lf) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  EXPECT_EQ(bundleOfFile(crlf), bundleOfFile(lf));
}

// A byte that is not valid UTF-8 is shown by the four characters that name
// it; a client who typed those four characters is still someone else, and
// so is a client read under another encoding the same.
TEST(FhirFormat, ClientsAreTheirWordsAsTheFileHoldsThem) {
  AssessmentRecord invalid = makeReport("yynnnnnnnnn", 2).record;
  invalid.firstName = "\xFF";
  AssessmentRecord typed = invalid;
  typed.firstName = "\\xFF";
  const json entries =
      bundleOfFile(composeReport(invalid) + composeReport(typed));
  const std::vector<json> patients = entriesOfType(entries, "Patient");
  ASSERT_EQ(patients.size(), 2U);
  EXPECT_EQ(patients[0].at("resource").at("name").at(0).at("given").at(0),
            patients[1].at("resource").at("name").at(0).at("given").at(0));
  EXPECT_NE(patients[0].at("resource").at("identifier"),
            patients[1].at("resource").at("identifier"));
}

// Clients each assessed twice: one Patient each, every one found again (the
// table of digests' own test takes it through its growth).
TEST(FhirFormat, ManyClientsEachGetOnePatient) {
  constexpr int kClients = 100;
  std::vector<ReadReport> reports;
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < kClients; ++i) {
      ReadReport report = makeReport(round == 0 ? "nnnnnnnnnnn" : "ynnnnnnnnnn",
                                     round, reports.size() + 1);
      report.record.firstName = "Client" + std::to_string(i);
      setDigest(report);
      reports.push_back(std::move(report));
    }
  }
  const json entries = bundleOf(reports).at("entry");
  const std::vector<json> patients = entriesOfType(entries, "Patient");
  const std::vector<json> responses =
      entriesOfType(entries, "QuestionnaireResponse");
  ASSERT_EQ(patients.size(), static_cast<std::size_t>(kClients));
  ASSERT_EQ(responses.size(), reports.size());
  for (int i = 0; i < kClients; ++i) {
    const std::size_t later =
        static_cast<std::size_t>(kClients) + static_cast<std::size_t>(i);
    EXPECT_EQ(responses[later].at("resource").at("subject").at("reference"),
              patients[static_cast<std::size_t>(i)].at("fullUrl"));
  }
}

TEST(FhirFormat, SearchValuesAreEscapedThenPercentEncoded) {
  const std::pair<const char*, const char*> cases[] = {
      {"Smith,Jr", "Smith%5C%2CJr"},
      {"a$b", "a%5C%24b"},
      {"x|y", "x%5C%7Cy"},
      {"back\\slash", "back%5C%5Cslash"},
      {"O'Neil&Co=1+2%#?", "O%27Neil%26Co%3D1%2B2%25%23%3F"},
      {"Zo\xC3\xAB", "Zo%C3%AB"},
      {"urn:a/b-c.d_e~f", "urn:a/b-c.d_e~f"},
  };
  for (const auto& [value, encoded] : cases) {
    EXPECT_EQ(queryEncoded(searchEscaped(value)), encoded) << value;
  }
}

TEST(FhirFormat, StringsFhirCannotCarryAreRecognised) {
  const std::string limit(kFhirStringLimit, 'x');
  const std::pair<std::string, bool> cases[] = {
      {"Anna", true},
      {"\xC2\xA0", false},      // U+00A0, also CP850's 0xFF
      {"\xE2\x80\xA8", false},  // U+2028
      {"\xE3\x80\x80", false},  // U+3000
      {"\xEF\xBB\xBF", false},  // U+FEFF
      {"\xC2\xA0\xE3\x80\x80 \t", false},
      {"\xC2\xA0"
       "a",
       true},
      {"\xC2\x85", true},  // U+0085 is no whitespace to FHIR
      {limit, true},
      {limit + "x", false},
  };
  for (const auto& [text, carried] : cases) {
    EXPECT_EQ(fhirStringFault(text) == nullptr, carried)
        << text.substr(0, 16) << " (" << text.size() << " bytes)";
  }
}

// What FHIR cannot carry as a string is left out, never cut or changed, and
// the report is named with what was left out.
TEST(FhirFormat, WordsFhirCannotCarryAreLeftOutAndNamed) {
  const std::string nbsp = "\xC2\xA0";
  ReadReport report = makeReport("ynnnnnnnnnn", 1, 7);
  report.record.firstName = std::string(std::size_t{2} * 1024 * 1024, 'A');
  report.record.lastName = "\xE3\x80\x80";
  report.record.dateOfBirth = nbsp;
  report.record.todaysDate = "\xEF\xBB\xBF";
  report.record.answers[2] = '\xFF';
  report.answerTexts[2] = nbsp;
  setDigest(report);
  const Export result = exportOf({report});
  const json entries = json::parse(result.text).at("entry");
  ASSERT_EQ(entries.size(), 4U);
  const json& patient = entries.at(1).at("resource");
  const json& response = entries.at(2).at("resource");
  EXPECT_FALSE(patient.contains("name")) << patient;
  EXPECT_FALSE(patient.contains("_birthDate"));
  EXPECT_FALSE(response.contains("_authored"));
  EXPECT_FALSE(response.at("item").at(2).contains("answer"));
  EXPECT_EQ(
      response.at("item").at(0).at("answer").at(0).at("valueCoding").at("code"),
      "LA33-6");
  // The condition holds no word, so no word can make it too long.
  EXPECT_LT(conditionOf(entries.at(1)).size(), 200U);
  const std::string whitespace =
      "is left out of the FHIR Bundle: it is only whitespace";
  const std::vector<std::pair<std::uint64_t, std::string>> expected = {
      {7, "its last name " + whitespace},
      {7,
       "its first name is left out of the FHIR Bundle: it is longer than 1 MB"},
      {7, "its date of birth as typed " + whitespace},
      {7, "its date as typed " + whitespace},
      {7, "its answer to criterion 3 " + whitespace},
  };
  EXPECT_EQ(result.partial, expected);
}

TEST(FhirFormat, ControlCharactersInWordsAreNamedByValue) {
  ReadReport report = makeReport("nnnnnnnnnnn", 3, 1, "score\x07 bad");
  report.record.firstName = "Esc\x1B[A";
  report.record.lastName = "Bell\x07";
  report.record.dateOfBirth = std::string("01/01\x00/1970", 11);
  const Entries entries = entriesOf(report);
  const json& patient = entries.patient.at("resource");
  EXPECT_EQ(patient.at("name").at(0).at("family"), "Bell\\x07");
  EXPECT_EQ(patient.at("name").at(0).at("given").at(0), "Esc\\x1B[A");
  EXPECT_EQ(patient.at("_birthDate").at("extension").at(0).at("valueString"),
            "01/01\\x00/1970");
  const std::string note =
      entries.observation.at("resource").at("note").at(0).at("text");
  EXPECT_NE(note.find("score\\x07 bad"), std::string::npos) << note;
}

// A date that is not one is never guessed: its element is left out, the
// text is kept as typed beside it, and the left-out value is a warning.
TEST(FhirFormat, DatesAreSetOnlyWhenValidAndOtherwiseKeptAsText) {
  struct Case {
    const char* typed;
    const char* date;
  };
  for (const Case& c :
       {Case{"29/02/2000", "2000-02-29"}, Case{"29/02/2001", nullptr},
        Case{"31/02/2000", nullptr}, Case{"", nullptr}}) {
    const char* typed = c.typed;
    ReadReport report = makeReport("nnnnnnnnnnn", 0);
    report.record.dateOfBirth = typed;
    report.record.todaysDate = typed;
    const Entries entries = entriesOf(report);
    const std::vector<std::string> warnings = exportOf({report}).warnings;
    const json& patient = entries.patient.at("resource");
    const json& response = entries.response.at("resource");
    const json& observation = entries.observation.at("resource");
    if (c.date != nullptr) {
      EXPECT_EQ(patient.at("birthDate"), c.date);
      EXPECT_EQ(response.at("authored"), c.date);
      EXPECT_EQ(observation.at("effectiveDateTime"), c.date);
      EXPECT_FALSE(patient.contains("_birthDate"));
      EXPECT_TRUE(warnings.empty()) << warnings.front();
      continue;
    }
    EXPECT_FALSE(patient.contains("birthDate")) << typed;
    EXPECT_FALSE(response.contains("authored")) << typed;
    EXPECT_FALSE(observation.contains("effectiveDateTime")) << typed;
    if (*typed == '\0') {
      EXPECT_FALSE(patient.contains("_birthDate"));
      EXPECT_FALSE(response.contains("_authored"));
      // No birth date given is not one left out.
      EXPECT_EQ(warnings, std::vector<std::string>{
                              "it has no assessment date: FHIR's authored and "
                              "effectiveDateTime are left out"});
      continue;
    }
    const std::string prefix = std::string(" ") + typed +
                               " is not a calendar date DD/MM/YYYY: FHIR's ";
    EXPECT_EQ(warnings,
              (std::vector<std::string>{
                  "its assessment date" + prefix +
                      "authored and effectiveDateTime are left out, the typed "
                      "text kept as their originalText",
                  "its birth date" + prefix +
                      "birthDate is left out, the typed text kept as its "
                      "originalText"}));
    const json text = {
        {"extension", {{{"url", kOriginalText}, {"valueString", typed}}}}};
    EXPECT_EQ(patient.at("_birthDate"), text) << typed;
    EXPECT_EQ(response.at("_authored"), text) << typed;
  }
}

TEST(FhirFormat, AnswersAreCodedOrKeptAsTyped) {
  // Criterion 1 first: yes, no, upper case, another character, no answer,
  // a byte that is not ASCII, a control byte.
  const json items = entriesOf(makeReport("ynYN?-\x82\x01yn-", 2))
                         .response.at("resource")
                         .at("item");
  ASSERT_EQ(items.size(), kCriterionCount);
  const json yes = {
      {{"valueCoding",
        {{"system", kLoinc}, {"code", "LA33-6"}, {"display", "Yes"}}}}};
  const json no = {
      {{"valueCoding",
        {{"system", kLoinc}, {"code", "LA32-8"}, {"display", "No"}}}}};
  const auto text = [](const char* typed) {
    return json::array({{{"valueString", typed}}});
  };
  const json expected[] = {yes,       no,      text("Y"),     text("N"),
                           text("?"), nullptr, text("\\x82"), text("\\x01"),
                           yes,       no,      nullptr};
  for (std::size_t k = 0; k < kCriterionCount; ++k) {
    const json& item = items.at(k);
    EXPECT_EQ(item.at("linkId"), std::to_string(k + 1));
    EXPECT_EQ(item.at("text"), criterionText(k));
    if (expected[k].is_null()) {
      EXPECT_FALSE(item.contains("answer")) << "criterion " << k + 1;
    } else {
      EXPECT_EQ(item.at("answer"), expected[k]) << "criterion " << k + 1;
    }
  }
}

// The whitespace-separated words of a text.
std::vector<std::string> wordsOf(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

TEST(FhirFormat, CriterionTextIsTheReportFormWithoutNumberAndLabel) {
  EXPECT_EQ(criterionText(3),
            "Craving, or a strong desire or urge to use alcohol.");
  EXPECT_EQ(criterionText(9).substr(0, criterionText(9).find('\n')),
            "Tolerance, as defined by either of the following:");
  for (std::size_t k = 0; k < kCriterionCount; ++k) {
    // The report form's words are the number, the text's words and the
    // label.
    std::vector<std::string> words = wordsOf(kCriteria[k].reportForm);
    ASSERT_GE(words.size(), 3U);
    EXPECT_EQ(words.front(), std::to_string(k + 1) + ".");
    EXPECT_EQ(words.back(), "Answer:");
    words = std::vector<std::string>(words.begin() + 1, words.end() - 1);
    EXPECT_EQ(wordsOf(criterionText(k)), words) << "criterion " << k + 1;
    EXPECT_EQ(criterionText(k).find('\t'), std::string::npos);
    EXPECT_EQ(criterionText(k).find("  "), std::string::npos);
  }
}

TEST(FhirFormat, ObservationHoldsTheStatedScoreAndItsVerdict) {
  struct Case {
    int score;
    const char* severity;
    const char* icd10cm;  // nullptr: none
  };
  const Case cases[] = {
      {0, "none", nullptr},      {1, "none", nullptr},
      {2, "mild", "F10.10"},     {3, "mild", "F10.10"},
      {4, "moderate", "F10.20"}, {5, "moderate", "F10.20"},
      {6, "severe", "F10.20"},   {11, "severe", "F10.20"},
  };
  for (const Case& c : cases) {
    std::string answers(kCriterionCount, 'n');
    answers.replace(0, static_cast<std::size_t>(c.score),
                    static_cast<std::size_t>(c.score), 'y');
    const json observation =
        entriesOf(makeReport(answers, c.score)).observation.at("resource");
    EXPECT_EQ(observation.at("status"), "final");
    EXPECT_EQ(observation.at("valueInteger"), c.score);
    EXPECT_FALSE(observation.contains("note"));
    const json& verdict =
        observation.at("component").at(0).at("valueCodeableConcept");
    EXPECT_EQ(std::string(verdict.at("text")).rfind(c.severity, 0), 0U)
        << verdict;
    if (c.icd10cm == nullptr) {
      EXPECT_FALSE(verdict.contains("coding")) << c.score;
    } else {
      ASSERT_EQ(verdict.at("coding").size(), 1U);
      EXPECT_EQ(verdict.at("coding").at(0).at("system"), kIcd10cm);
      EXPECT_EQ(verdict.at("coding").at(0).at("code"), c.icd10cm);
    }
  }
}

// The numbers stay as the report states them; the Observation says that
// they are not to be trusted, and why.
TEST(FhirFormat, InconsistentReportIsMarkedAndNotCorrected) {
  const std::string problem = "the stated score 5 is not the 2 'y' answers";
  const json observation = entriesOf(makeReport("yynnnnnnnnn", 5, 1, problem))
                               .observation.at("resource");
  EXPECT_EQ(observation.at("status"), "preliminary");
  EXPECT_EQ(observation.at("valueInteger"), 5);
  EXPECT_EQ(observation.at("component")
                .at(0)
                .at("valueCodeableConcept")
                .at("coding")
                .at(0)
                .at("code"),
            "F10.20");
  ASSERT_EQ(observation.at("note").size(), 1U);
  const std::string note = observation.at("note").at(0).at("text");
  EXPECT_NE(note.find(problem), std::string::npos) << note;

  // A score beyond the verdict table shows no verdict at all.
  ReadReport beyond = makeReport("yyyyyyyyyyy", 12, 1, "no verdict line");
  const json noVerdict = entriesOf(beyond).observation.at("resource");
  EXPECT_EQ(noVerdict.at("valueInteger"), 12);
  EXPECT_FALSE(noVerdict.contains("component"));
  EXPECT_EQ(noVerdict.at("status"), "preliminary");
}

// Words reach the format in UTF-8; one that is not fails before any of its
// report is written, so the output never holds half a report.
// Text that is not UTF-8 (an encoding's name in a note, a word that escaped
// conversion) can never reach a JSON string: it is left out and named.
TEST(FhirFormat, TextThatIsNotUtf8IsLeftOutAndNamed) {
  ReadReport bad =
      makeReport("nnnnnnnnnnn", 0, 2, "its name is not valid X\xFF");
  bad.record.lastName = "Bj\xF6rk";
  setDigest(bad);
  const Export result = exportOf({makeReport("nnnnnnnnnnn", 0, 1), bad});
  const json entries = json::parse(result.text).at("entry");
  const json& patient = entries.at(4).at("resource");
  EXPECT_EQ(patient.at("name").at(0).count("family"), 0U) << patient;
  EXPECT_EQ(patient.at("name").at(0).at("given").at(0), "Anna");
  const std::vector<std::pair<std::uint64_t, std::string>> expected = {
      {2,
       "its last name is left out of the FHIR Bundle: it is not valid UTF-8"},
      {2,
       "a note on what disagrees is left out of the FHIR Bundle: it is not "
       "valid UTF-8"},
  };
  EXPECT_EQ(result.partial, expected);
}

// An interview that ended early is recorded as abandoned, with the answers
// it has and no score, and replaces whatever the server holds for it.
TEST(FhirFormat, IncompleteInterviewIsStoppedWithNoScore) {
  const Entries entries = entriesOf(makeReport("yyn--------", 2));
  const json& response = entries.response.at("resource");
  EXPECT_EQ(response.at("status"), "stopped");
  EXPECT_EQ(
      response.at("item").at(0).at("answer").at(0).at("valueCoding").at("code"),
      "LA33-6");
  EXPECT_EQ(
      response.at("item").at(2).at("answer").at(0).at("valueCoding").at("code"),
      "LA32-8");
  EXPECT_FALSE(response.at("item").at(3).contains("answer"));
  const json& observation = entries.observation.at("resource");
  EXPECT_EQ(observation.at("status"), "cancelled");
  EXPECT_FALSE(observation.contains("valueInteger")) << observation;
  EXPECT_FALSE(observation.contains("component"));
  EXPECT_EQ(observation.at("dataAbsentReason").at("coding").at(0).at("code"),
            "not-performed");
  EXPECT_EQ(observation.at("note").at(0).at("text"),
            "The interview ended with 8 of the 11 criteria unanswered, so it "
            "has no score; 2 of the 3 answers given are yes.");
  const std::string reportHex = response.at("identifier").at("value");
  for (const auto& [entry, type, system] :
       {std::tuple{&entries.response, "QuestionnaireResponse",
                   "urn:voruvezirud:report-sha256"},
        std::tuple{&entries.observation, "Observation",
                   "urn:voruvezirud:report-score-sha256"}}) {
    const json& request = entry->at("request");
    EXPECT_EQ(request.at("method"), "PUT");
    EXPECT_FALSE(request.contains("ifNoneExist"));
    EXPECT_EQ(request.at("url"),
              std::string(type) + "?identifier=" + system + "%7C" + reportHex);
  }
  // The client is still created only once.
  EXPECT_EQ(entries.patient.at("request").at("method"), "POST");
}

}  // namespace
}  // namespace voruvezirud

namespace voruvezirud {
namespace {

// The split export of the reports: its Bundles, and what it named.
struct Split {
  std::vector<Bundle> bundles;
  SplitCounts counts;
  std::vector<std::pair<std::uint64_t, std::string>> partial;
};

Split splitOf(const std::vector<ReadReport>& reports,
              const BundleLimits& limits, std::size_t refuseBundle = 0) {
  struct Sink : BundleSink {
    bool take(const Bundle& bundle) override {
      bundles.push_back(bundle);
      return bundle.number != refuse;
    }
    std::vector<Bundle> bundles;
    std::uint64_t refuse = 0;
  } sink;
  sink.refuse = refuseBundle;
  Split split;
  struct Notices : FormatNotices {
    explicit Notices(Split& into) : split(into) {}
    void partlyWritten(const ReadReport& report,
                       const std::string& what) override {
      split.partial.emplace_back(report.number, what);
    }
    void warn(const ReadReport&, const std::string&) override {}
    Split& split;
  } notices(split);
  const auto format =
      makeSplitFhirFormat({limits, sink, split.counts, notices});
  for (const ReadReport& report : reports) format->add(report);
  format->finish(ExportSummary{});
  split.bundles = std::move(sink.bundles);
  return split;
}

// Forty reports of seven clients, in turn, one of them a copy of another.
std::vector<ReadReport> clinicReports() {
  std::vector<ReadReport> reports;
  for (int i = 0; i < 40; ++i) {
    ReadReport report =
        makeReport(std::string(static_cast<std::size_t>(i % 12), 'y') +
                       std::string(static_cast<std::size_t>(11 - i % 12), 'n'),
                   i % 12, static_cast<std::uint64_t>(i) + 1);
    report.record.firstName = "Client" + std::to_string(i % 7);
    report.record.todaysDate =
        (i % 28 < 9 ? "0" : "") + std::to_string(i % 28 + 1) + "/01/2026";
    report.place.line = 1 + 40 * static_cast<std::uint64_t>(i);
    setDigest(report);
    reports.push_back(report);
  }
  reports[30] = reports[3];
  reports[30].number = 31;
  return reports;
}

// Whatever the limits, every Bundle keeps within them and stands alone: its
// responses and observations name a Patient and a response in the same
// Bundle, and the Questionnaire comes first. Together the Bundles hold each
// report once, in file order, with the very entries of the one Bundle.
TEST(FhirBundles, StandAloneWithinTheLimits) {
  const std::vector<ReadReport> reports = clinicReports();
  const json whole = bundleOf(reports).at("entry");
  std::map<std::string, json> wholeByUrl;
  for (const json& entry : whole) wholeByUrl[entry.at("fullUrl")] = entry;
  const BundleLimits kLimits[] = {
      {100, 1000000}, {4, 1000000}, {10, 1000000}, {100, 40000}, {7, 25000}};
  for (const BundleLimits& limits : kLimits) {
    SCOPED_TRACE(std::to_string(limits.entries) + " entries, " +
                 std::to_string(limits.bytes) + " bytes");
    const Split split = splitOf(reports, limits);
    EXPECT_TRUE(split.partial.empty());
    EXPECT_FALSE(split.counts.stopped);
    EXPECT_EQ(split.counts.bundles, split.bundles.size());
    EXPECT_EQ(split.counts.reports, 39U);
    std::vector<std::uint64_t> numbers;
    std::vector<std::string> responses;
    for (std::size_t b = 0; b < split.bundles.size(); ++b) {
      const Bundle& bundle = split.bundles[b];
      SCOPED_TRACE("Bundle " + std::to_string(b + 1));
      EXPECT_EQ(bundle.number, b + 1);
      EXPECT_LE(bundle.text.size(), limits.bytes);
      const json parsed = json::parse(bundle.text);
      EXPECT_EQ(parsed.at("type"), "transaction");
      const json& entries = parsed.at("entry");
      EXPECT_EQ(entries.size(), bundle.entries);
      EXPECT_LE(entries.size(), limits.entries);
      EXPECT_EQ(entries.at(0), whole.at(0));
      std::set<std::string> urls;
      for (const json& entry : entries) {
        EXPECT_TRUE(urls.insert(entry.at("fullUrl")).second)
            << "twice: " << entry.at("fullUrl");
        EXPECT_EQ(entry, wholeByUrl[entry.at("fullUrl")]);
      }
      for (const json& entry : entries) {
        const json& resource = entry.at("resource");
        if (resource.contains("subject")) {
          EXPECT_EQ(urls.count(resource.at("subject").at("reference")), 1U);
        }
        if (resource.contains("derivedFrom")) {
          EXPECT_EQ(
              urls.count(resource.at("derivedFrom").at(0).at("reference")), 1U);
        }
        if (resource.at("resourceType") == "QuestionnaireResponse") {
          responses.push_back(entry.at("fullUrl"));
        }
      }
      for (const BundledReport& report : bundle.reports) {
        numbers.push_back(report.number);
      }
    }
    std::vector<std::uint64_t> expected;
    for (std::uint64_t n = 1; n <= 40; ++n) {
      if (n != 31) expected.push_back(n);
    }
    EXPECT_EQ(numbers, expected);
    const std::vector<json> wholeResponses =
        entriesOfType(whole, "QuestionnaireResponse");
    ASSERT_EQ(responses.size(), wholeResponses.size());
    for (std::size_t k = 0; k < responses.size(); ++k) {
      EXPECT_EQ(responses[k], wholeResponses[k].at("fullUrl"));
    }
  }
}

// Records merged one into another, the last surviving: every Bundle with a
// report of one of them holds the three Patients, each under its own
// identifier, the merged-away ones inactive and replaced by the survivor,
// which replaces both, and their reports under the survivor; within the
// limits, and a record that no merge names as it was.
TEST(FhirBundles, MergedRecordsTakeTheirFamilyIntoEveryBundle) {
  std::vector<ReadReport> reports = clinicReports();
  reports.resize(12);
  const auto client = [&reports](std::size_t k) {
    return "client:" + keyOf(clientDigest(reports[k]));
  };
  // Client0 into Client1, Client1 into Client2.
  const std::string lines = "04/01/2027\truth\tDr E\tmerge\t" + client(1) +
                            "\t" + client(0) +
                            "\tone\n04/01/2027\truth\tDr E\tmerge\t" +
                            client(2) + "\t" + client(1) + "\tone\n";
  Corrections corrections;
  corrections.read(lines);
  for (const ReadReport& report : reports) corrections.noteRecord(report);
  corrections.resolveMerges(true);
  struct Sink : BundleSink {
    bool take(const Bundle& bundle) override {
      bundles.push_back(bundle);
      return true;
    }
    std::vector<Bundle> bundles;
  } bundles;
  SplitCounts counts;
  std::ostringstream err;
  const std::string name = "r";
  ReportNotices notices(name, err);
  const auto format =
      makeSplitFhirFormat({{8, 1000000}, bundles, counts, notices});
  ExportSink sink(name, name, *format, notices, err, &corrections, "c");
  for (const ReadReport& report : reports) sink.report(report);
  format->finish(sink.summary());
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(counts.reports, 12U);
  const auto urlOf = [&reports](std::size_t k) {
    return bundleOf({reports[k]}).at("entry").at(1).at("fullUrl");
  };
  const std::string survivor = urlOf(2);
  ASSERT_GT(bundles.bundles.size(), 2U);
  for (const Bundle& bundle : bundles.bundles) {
    SCOPED_TRACE("Bundle " + std::to_string(bundle.number));
    const json entries = json::parse(bundle.text).at("entry");
    EXPECT_LE(entries.size(), 8U);
    EXPECT_EQ(bundle.repeated.size(), entries.size());
    std::map<std::string, json> patients;
    for (const json& patient : entriesOfType(entries, "Patient")) {
      patients[patient.at("fullUrl")] = patient.at("resource");
    }
    bool family = false;
    for (const json& entry : entries) {
      const json& resource = entry.at("resource");
      if (!resource.contains("subject")) continue;
      const std::string subject = resource.at("subject").at("reference");
      EXPECT_EQ(patients.count(subject), 1U);
      family = family || subject == survivor;
    }
    if (!family) {
      for (const auto& [url, patient] : patients) {
        EXPECT_FALSE(patient.contains("link")) << url;
      }
      continue;
    }
    ASSERT_EQ(patients.count(urlOf(0)) + patients.count(urlOf(1)), 2U);
    for (std::size_t k : {0, 1}) {
      const json& away = patients.at(urlOf(k));
      EXPECT_EQ(away.at("active"), false);
      EXPECT_EQ(away.at("link"),
                json::parse(R"([{"other":{"reference":")" + survivor +
                            R"(","type":"Patient"},"type":"replaced-by"}])"));
      EXPECT_EQ(away.at("identifier").at(0).at("value"),
                hexDigits(clientDigest(reports[k])));
    }
    const json& kept = patients.at(survivor);
    EXPECT_EQ(kept.at("active"), true);
    ASSERT_EQ(kept.at("link").size(), 2U);
    for (const json& link : kept.at("link")) {
      EXPECT_EQ(link.at("type"), "replaces");
    }
  }
  // No report of the three under its own Patient any more.
  for (const Bundle& bundle : bundles.bundles) {
    for (std::size_t k : {0, 1}) {
      EXPECT_EQ(bundle.text.find("\"subject\":{\"reference\":\"" +
                                 urlOf(k).get<std::string>()),
                std::string::npos);
    }
  }
}

// A report whose own entries do not fit in a Bundle is named and left out,
// never cut; the reports around it go on.
TEST(FhirBundles, ReportTooLargeForAnyBundleIsNamedNotCut) {
  std::vector<ReadReport> reports = clinicReports();
  reports.resize(5);
  reports[2].record.lastName = std::string(20000, 'L');
  setDigest(reports[2]);
  const Split split = splitOf(reports, {100, 15000});
  ASSERT_EQ(split.partial.size(), 1U);
  EXPECT_EQ(split.partial[0].first, 3U);
  EXPECT_NE(split.partial[0].second.find("more than the 15000"),
            std::string::npos)
      << split.partial[0].second;
  EXPECT_EQ(split.counts.tooLarge, 1U);
  EXPECT_EQ(split.counts.reports, 4U);
  for (const Bundle& bundle : split.bundles) {
    EXPECT_LE(bundle.text.size(), 15000U);
    EXPECT_EQ(bundle.text.find("LLLL"), std::string::npos);
  }
}

// A Bundle that the sink cannot take ends the export: no later Bundle is
// made, and its reports do not count as exported.
TEST(FhirBundles, RefusedBundleStopsTheExport) {
  const Split split = splitOf(clinicReports(), {10, 1000000}, 2);
  EXPECT_TRUE(split.counts.stopped);
  ASSERT_EQ(split.bundles.size(), 2U);
  EXPECT_EQ(split.counts.reports, split.bundles[0].reports.size());
}

}  // namespace
}  // namespace voruvezirud
