#include "export/fhir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "criteria.h"
#include "export/format.h"
#include "scoring.h"

namespace voruvezirud {
namespace {

using nlohmann::json;

const char kLoinc[] = "http://loinc.org";
const char kIcd10cm[] = "http://hl7.org/fhir/sid/icd-10-cm";
const char kOriginalText[] =
    "http://hl7.org/fhir/StructureDefinition/originalText";

// A whole report as the reader hands it over; consistent unless a problem is
// given.
ReadReport makeReport(const std::string& answers, int statedScore,
                      std::uint64_t number = 1,
                      const std::string& problem = "") {
  ReadReport report;
  report.number = number;
  report.line = 1;
  report.offset = 0;
  report.digest = 0x0123456789abcdefU + number;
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
  report.complete = answers.find(kNoAnswer) == std::string::npos;
  report.consistent = problem.empty();
  if (!problem.empty()) report.problems.push_back(problem);
  return report;
}

std::string exported(const std::vector<ReadReport>& reports) {
  std::ostringstream out;
  const auto format = makeFhirFormat(out);
  for (const ReadReport& report : reports) format->add(report);
  format->finish(ExportSummary{});
  return out.str();
}

json bundleOf(const std::vector<ReadReport>& reports) {
  return json::parse(exported(reports));
}

// The entries of one report: Patient, QuestionnaireResponse, Observation.
struct Entries {
  json patient;
  json response;
  json observation;
};

Entries entriesOf(const ReadReport& report) {
  const json bundle = bundleOf({report});
  const json& entry = bundle.at("entry");
  EXPECT_EQ(entry.size(), 3U);
  return {entry.at(0), entry.at(1), entry.at(2)};
}

TEST(FhirFormat, NoReportsGiveAnEmptyTransactionBundle) {
  const json bundle = bundleOf({});
  EXPECT_EQ(bundle.at("resourceType"), "Bundle");
  EXPECT_EQ(bundle.at("type"), "transaction");
  // FHIR allows no empty array: the Bundle has no entry at all.
  EXPECT_FALSE(bundle.contains("entry"));
}

TEST(FhirFormat, EachReportGivesThreeLinkedEntries) {
  const json bundle = bundleOf({makeReport("yynnnnnnnnn", 2, 1),
                                makeReport("yyyynnnnnnn", 4, 2),
                                makeReport("nnnnnnnnnnn", 0, 3)});
  EXPECT_EQ(bundle.at("type"), "transaction");
  const json& entry = bundle.at("entry");
  ASSERT_EQ(entry.size(), 9U);
  std::vector<std::string> urls;
  for (std::size_t r = 0; r < 3; ++r) {
    const json& patient = entry.at(3 * r);
    const json& response = entry.at(3 * r + 1);
    const json& observation = entry.at(3 * r + 2);
    EXPECT_EQ(patient.at("resource").at("resourceType"), "Patient");
    EXPECT_EQ(response.at("resource").at("resourceType"),
              "QuestionnaireResponse");
    EXPECT_EQ(observation.at("resource").at("resourceType"), "Observation");
    for (const json* e : {&patient, &response, &observation}) {
      EXPECT_EQ(e->at("request").at("method"), "POST");
      EXPECT_EQ(e->at("request").at("url"),
                e->at("resource").at("resourceType"));
      const std::string url = e->at("fullUrl");
      EXPECT_EQ(url.rfind("urn:uuid:", 0), 0U) << url;
      EXPECT_EQ(url.size(), 9U + 36U) << url;
      urls.push_back(url);
    }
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

// A file joined with itself holds the same report twice: one digest, two
// numbers. The Bundle must still name each entry once, and be the same for
// the same file every time.
TEST(FhirFormat, EntryUrlsAreReproducibleAndUniqueForRepeatedReports) {
  ReadReport first = makeReport("yynnnnnnnnn", 2, 1);
  ReadReport again = first;
  again.number = 2;
  const std::string text = exported({first, again});
  EXPECT_EQ(text, exported({first, again}));
  const json entry = json::parse(text).at("entry");
  ASSERT_EQ(entry.size(), 6U);
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_NE(entry.at(k).at("fullUrl"), entry.at(k + 3).at("fullUrl"));
  }
  // Sending either creates nothing new once the first is stored.
  EXPECT_EQ(entry.at(1).at("request").at("ifNoneExist"),
            entry.at(4).at("request").at("ifNoneExist"));
}

TEST(FhirFormat, WritesEachReportAsItComes) {
  std::ostringstream out;
  const auto format = makeFhirFormat(out);
  format->add(makeReport("yynnnnnnnnn", 2, 1));
  const std::string afterOne = out.str();
  EXPECT_NE(afterOne.find("\"Observation\""), std::string::npos) << afterOne;
  format->add(makeReport("yynnnnnnnnn", 2, 2));
  EXPECT_EQ(out.str().compare(0, afterOne.size(), afterOne), 0);
  format->finish(ExportSummary{});
  EXPECT_EQ(json::parse(out.str()).at("entry").size(), 6U);
}

TEST(FhirFormat, PatientIsCreatedOnlyIfNoneHasTheSameNameAndBirthDate) {
  struct Case {
    const char* first;
    const char* last;
    const char* born;
    const char* ifNoneExist;
  };
  const Case cases[] = {
      {"Anna", "Berg", "02/05/1980",
       "family:exact=Berg&given:exact=Anna&birthdate=1980-05-02"},
      // UTF-8 bytes and the query's own characters are percent-encoded.
      {"Zo\xC3\xAB", "O'Neil&Co=1+2%|#?", "29/02/2000",
       "family:exact=O%27Neil%26Co%3D1%2B2%25%7C%23%3F"
       "&given:exact=Zo%C3%AB&birthdate=2000-02-29"},
      // Not a date: only clients whose birth date is not known match.
      {"Anna", "Berg", "31/02/2000",
       "family:exact=Berg&given:exact=Anna&birthdate:missing=true"},
      {"", "Berg", "",
       "family:exact=Berg&given:missing=true"
       "&birthdate:missing=true"},
  };
  for (const Case& c : cases) {
    ReadReport report = makeReport("nnnnnnnnnnn", 0);
    report.record.firstName = c.first;
    report.record.lastName = c.last;
    report.record.dateOfBirth = c.born;
    const json patient = entriesOf(report).patient;
    EXPECT_EQ(patient.at("request").at("ifNoneExist"), c.ifNoneExist) << c.last;
    const json& name = patient.at("resource").at("name").at(0);
    EXPECT_EQ(name.at("family"), c.last);
    if (*c.first == '\0') {
      EXPECT_FALSE(name.contains("given"));
    } else {
      EXPECT_EQ(name.at("given"), json::array({c.first}));
    }
  }
}

// FHIR texts cannot hold control characters, which a console lets through
// (an arrow key typed into a word, say): they are named by their value
// rather than dropped.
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
  EXPECT_EQ(entries.patient.at("request").at("ifNoneExist"),
            "family:exact=Bell%5Cx07&given:exact=Esc%5Cx1B%5BA"
            "&birthdate:missing=true");
  const std::string note =
      entries.observation.at("resource").at("note").at(0).at("text");
  EXPECT_NE(note.find("score\\x07 bad"), std::string::npos) << note;
}

TEST(FhirFormat, OnlyRealCalendarDatesAreDates) {
  struct Case {
    const char* typed;
    const char* date;  // nullptr: not a date
  };
  const Case cases[] = {
      {"02/05/1980", "1980-05-02"},
      {"29/02/2000", "2000-02-29"},
      {"29/02/2024", "2024-02-29"},
      {"31/12/1999", "1999-12-31"},
      {"01/01/0001", "0001-01-01"},
      {"29/02/2001", nullptr},
      {"29/02/1900", nullptr},
      {"31/02/2000", nullptr},
      {"31/04/2021", nullptr},
      {"00/01/2000", nullptr},
      {"01/13/2000", nullptr},
      {"01/00/2000", nullptr},
      {"01/01/0000", nullptr},
      {"2/5/1980", nullptr},
      {"02-05-1980", nullptr},
      {"02/05/1980x", nullptr},
      {"1980/05/02", nullptr},
      {"ab/cd/efgh", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> date = fhirDate(c.typed);
    if (c.date == nullptr) {
      EXPECT_FALSE(date.has_value()) << c.typed << " gave " << *date;
    } else {
      EXPECT_EQ(date.value_or("none"), c.date) << c.typed;
    }
  }
}

// A date that is not one is never guessed: its element is left out and the
// text is kept as typed beside it.
TEST(FhirFormat, DatesAreSetOnlyWhenValidAndOtherwiseKeptAsText) {
  for (const char* typed : {"29/02/2000", "29/02/2001", "31/02/2000", ""}) {
    ReadReport report = makeReport("nnnnnnnnnnn", 0);
    report.record.dateOfBirth = typed;
    report.record.todaysDate = typed;
    const Entries entries = entriesOf(report);
    const json& patient = entries.patient.at("resource");
    const json& response = entries.response.at("resource");
    const json& observation = entries.observation.at("resource");
    const std::optional<std::string> date = fhirDate(typed);
    if (date) {
      EXPECT_EQ(patient.at("birthDate"), *date);
      EXPECT_EQ(response.at("authored"), *date);
      EXPECT_EQ(observation.at("effectiveDateTime"), *date);
      EXPECT_FALSE(patient.contains("_birthDate"));
      continue;
    }
    EXPECT_FALSE(patient.contains("birthDate")) << typed;
    EXPECT_FALSE(response.contains("authored")) << typed;
    EXPECT_FALSE(observation.contains("effectiveDateTime")) << typed;
    if (*typed == '\0') {
      EXPECT_FALSE(patient.contains("_birthDate"));
      EXPECT_FALSE(response.contains("_authored"));
      continue;
    }
    const json text = {
        {"extension", {{{"url", kOriginalText}, {"valueString", typed}}}}};
    EXPECT_EQ(patient.at("_birthDate"), text) << typed;
    EXPECT_EQ(response.at("_authored"), text) << typed;
  }
}

TEST(FhirFormat, ResponseIsIdentifiedByTheReportsDigest) {
  ReadReport report = makeReport("nnnnnnnnnnn", 0);
  report.digest = 0xff;
  const json response = entriesOf(report).response;
  EXPECT_EQ(response.at("resource").at("status"), "completed");
  EXPECT_EQ(
      response.at("resource").at("identifier"),
      json({{"system", kFhirDigestSystem}, {"value", "00000000000000ff"}}));
  EXPECT_EQ(
      response.at("request").at("ifNoneExist"),
      std::string("identifier=") + kFhirDigestSystem + "|00000000000000ff");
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
TEST(FhirFormat, WordThatIsNotUtf8WritesNothingOfItsReport) {
  std::ostringstream out;
  const auto format = makeFhirFormat(out);
  format->add(makeReport("nnnnnnnnnnn", 0, 1));
  const std::string before = out.str();
  ReadReport bad = makeReport("nnnnnnnnnnn", 0, 2);
  bad.record.lastName = "Bj\xF6rk";
  EXPECT_THROW(format->add(bad), nlohmann::json::exception);
  EXPECT_EQ(out.str(), before);
}

}  // namespace
}  // namespace voruvezirud
