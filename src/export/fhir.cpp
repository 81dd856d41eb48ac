#include "export/fhir.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <ostream>
#include <utility>
#include <vector>

#include "criteria.h"
#include "export/format.h"

namespace voruvezirud {
namespace {

// Keeps the members in the order FHIR's examples show them.
using Json = nlohmann::ordered_json;

constexpr char kLoincSystem[] = "http://loinc.org";
constexpr char kIcd10cmSystem[] = "http://hl7.org/fhir/sid/icd-10-cm";
constexpr char kCategorySystem[] =
    "http://terminology.hl7.org/CodeSystem/observation-category";
constexpr char kOriginalTextExtension[] =
    "http://hl7.org/fhir/StructureDefinition/originalText";

// The answers that have a code of their own; any other is kept as text.
struct AnswerCode {
  char answer;
  const char* code;
  const char* display;
};
constexpr AnswerCode kAnswerCodes[] = {
    {'y', "LA33-6", "Yes"},
    {'n', "LA32-8", "No"},
};

// The names ICD-10-CM gives the codes of the verdict table.
struct Icd10cmName {
  const char* code;
  const char* display;
};
constexpr Icd10cmName kIcd10cmNames[] = {
    {"F10.10", "Alcohol abuse, uncomplicated"},
    {"F10.20", "Alcohol dependence, uncomplicated"},
};

constexpr char kScoreText[] =
    "Number of DSM-5 alcohol use disorder criteria met (out of 11)";
constexpr char kVerdictText[] = "Alcohol use disorder severity";
constexpr char kInconsistentNote[] =
    "The report is inconsistent; its score and verdict are given as it "
    "states them: ";

enum class EntryKind : std::uint64_t { kPatient = 1, kResponse, kObservation };

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' ||
         c == '\f';
}

int twoDigits(std::string_view text, std::size_t at) {
  return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

bool isLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int month, int year) {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// The words of text split at whitespace, joined by single spaces.
std::string collapsedSpaces(std::string_view text) {
  std::string out;
  std::size_t k = 0;
  while (k < text.size()) {
    while (k < text.size() && isSpace(text[k])) ++k;
    const std::size_t start = k;
    while (k < text.size() && !isSpace(text[k])) ++k;
    if (k == start) break;
    if (!out.empty()) out += ' ';
    out.append(text.substr(start, k - start));
  }
  return out;
}

// A leading "N." is the criterion's number in the report, not its text.
std::string withoutNumber(const std::string& line) {
  std::size_t k = 0;
  while (k < line.size() && isDigit(line[k])) ++k;
  if (k == 0 || k >= line.size() || line[k] != '.') return line;
  ++k;
  if (k < line.size() && line[k] == ' ') ++k;
  return line.substr(k);
}

std::string plainCriterion(std::string_view form) {
  // The label before the answer ends the criterion's own text.
  form = form.substr(0, form.rfind("Answer:"));
  std::string text;
  bool first = true;
  while (!form.empty()) {
    const std::size_t end = form.find('\n');
    std::string line = collapsedSpaces(form.substr(0, end));
    form = end == std::string_view::npos ? std::string_view()
                                         : form.substr(end + 1);
    if (line.empty()) continue;
    if (first) line = withoutNumber(line);
    if (!first) text += '\n';
    text += line;
    first = false;
  }
  return text;
}

// A well-mixed 64-bit value (the splitmix64 finaliser), so that ids made
// from close numbers share no digits.
std::uint64_t mixed(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15U;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9U;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebU;
  return x ^ (x >> 31);
}

std::string hex16(std::uint64_t value) {
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx",
                static_cast<unsigned long long>(value));
  return digits;
}

// The entry's fullUrl: a UUID made from the report's digest and number, so
// the same file always gives the same Bundle, and two copies of one report in
// a file still get entries of their own.
std::string entryUrl(const ReadReport& report, EntryKind kind) {
  std::uint64_t high =
      mixed(report.digest ^
            mixed(report.number * 4 + static_cast<std::uint64_t>(kind)));
  std::uint64_t low = mixed(high ^ report.digest);
  // Version 8 (made by its writer's own rule) and the RFC 4122 variant.
  high = (high & ~std::uint64_t{0xf000}) | 0x8000;
  low = (low & ~(std::uint64_t{3} << 62)) | (std::uint64_t{2} << 62);
  const std::string h = hex16(high);
  const std::string l = hex16(low);
  return "urn:uuid:" + h.substr(0, 8) + "-" + h.substr(8, 4) + "-" +
         h.substr(12, 4) + "-" + l.substr(0, 4) + "-" + l.substr(4);
}

// A date element from a typed date: the date when it is a valid one, or else
// the typed text in the originalText extension with no value.
void putDate(Json& resource, const std::string& element,
             const std::string& typed) {
  if (const std::optional<std::string> date = fhirDate(typed)) {
    resource[element] = *date;
  } else if (!typed.empty()) {
    resource["_" + element] = {
        {"extension",
         Json::array({{{"url", kOriginalTextExtension},
                       {"valueString", withControlsNamed(typed)}}})}};
  }
}

// One search parameter: the exact value, or "has none" for an empty one.
std::string searchTerm(const std::string& name, const std::string& value) {
  if (value.empty()) return name + ":missing=true";
  return name + ":exact=" + queryEncoded(value);
}

// The type lets a reader, and a validator, check a reference to an entry of
// the Bundle, whose urn:uuid does not name one.
Json reference(const std::string& url, const char* type) {
  return {{"reference", url}, {"type", type}};
}

Json entry(const std::string& url, Json resource, const std::string& type,
           const std::string& ifNoneExist) {
  Json request = {{"method", "POST"}, {"url", type}};
  if (!ifNoneExist.empty()) request["ifNoneExist"] = ifNoneExist;
  return {{"fullUrl", url},
          {"resource", std::move(resource)},
          {"request", std::move(request)}};
}

Json patientEntry(const ReadReport& report, const std::string& url) {
  const AssessmentRecord& record = report.record;
  Json name = Json::object();
  const std::string family = withControlsNamed(record.lastName);
  const std::string given = withControlsNamed(record.firstName);
  if (!family.empty()) name["family"] = family;
  if (!given.empty()) {
    name["given"] = Json::array({given});
  }
  Json patient = {{"resourceType", "Patient"}};
  if (!name.empty()) patient["name"] = Json::array({name});
  putDate(patient, "birthDate", record.dateOfBirth);

  // The same client assessed again matches this one, and a birth date that
  // is not a date matches only clients whose birth date is not known.
  const std::optional<std::string> born = fhirDate(record.dateOfBirth);
  const std::string condition =
      searchTerm("family", family) + "&" + searchTerm("given", given) + "&" +
      (born ? "birthdate=" + *born : std::string("birthdate:missing=true"));
  return entry(url, std::move(patient), "Patient", condition);
}

Json answerItem(const ReadReport& report, std::size_t k) {
  const char answer = report.record.answers[k];
  Json item = {{"linkId", std::to_string(k + 1)}, {"text", criterionText(k)}};
  if (answer == kNoAnswer) return item;
  for (const AnswerCode& code : kAnswerCodes) {
    if (answer == code.answer) {
      item["answer"] = Json::array({{{"valueCoding",
                                      {{"system", kLoincSystem},
                                       {"code", code.code},
                                       {"display", code.display}}}}});
      return item;
    }
  }
  item["answer"] = Json::array(
      {{{"valueString", withControlsNamed(report.answerTexts[k])}}});
  return item;
}

Json responseEntry(const ReadReport& report, const std::string& url,
                   const std::string& patientUrl) {
  const std::string digest = hex16(report.digest);
  Json items = Json::array();
  for (std::size_t k = 0; k < kCriterionCount; ++k) {
    items.push_back(answerItem(report, k));
  }
  Json response = {
      {"resourceType", "QuestionnaireResponse"},
      {"identifier", {{"system", kFhirDigestSystem}, {"value", digest}}},
      {"status", "completed"},
      {"subject", reference(patientUrl, "Patient")}};
  putDate(response, "authored", report.record.todaysDate);
  response["item"] = std::move(items);
  return entry(url, std::move(response), "QuestionnaireResponse",
               "identifier=" + queryEncoded(kFhirDigestSystem) + "|" + digest);
}

const char* icd10cmDisplay(const std::string& code) {
  for (const Icd10cmName& name : kIcd10cmNames) {
    if (code == name.code) return name.display;
  }
  return nullptr;
}

// The verdict the report shows: its severity, with its ICD-10-CM code where
// it has one.
Json verdictComponent(const SeverityBand& band) {
  std::string text = band.severity;
  if (*band.dsm5Code != '\0')
    text += std::string(" (DSM-5 ") + band.dsm5Code + ")";
  Json value = {{"text", text}};
  if (*band.icd10cmCode != '\0') {
    Json coding = {{"system", kIcd10cmSystem}, {"code", band.icd10cmCode}};
    if (const char* display = icd10cmDisplay(band.icd10cmCode)) {
      coding["display"] = display;
    }
    value = {{"coding", Json::array({coding})}, {"text", text}};
  }
  return {{"code", {{"text", kVerdictText}}}, {"valueCodeableConcept", value}};
}

Json observationEntry(const ReadReport& report, const std::string& url,
                      const std::string& patientUrl,
                      const std::string& responseUrl) {
  // A score that disagrees with its answers is not a final result.
  Json observation = {
      {"resourceType", "Observation"},
      {"status", report.consistent ? "final" : "preliminary"},
      {"category",
       Json::array({{{"coding", Json::array({{{"system", kCategorySystem},
                                              {"code", "survey"},
                                              {"display", "Survey"}}})}}})},
      {"code", {{"text", kScoreText}}},
      {"subject", reference(patientUrl, "Patient")}};
  if (const std::optional<std::string> date =
          fhirDate(report.record.todaysDate)) {
    observation["effectiveDateTime"] = *date;
  }
  observation["valueInteger"] = report.record.yesTally;
  if (report.band != nullptr) {
    observation["component"] = Json::array({verdictComponent(*report.band)});
  }
  if (!report.consistent) {
    Json notes = Json::array();
    for (const std::string& problem : report.problems) {
      notes.push_back(
          {{"text", kInconsistentNote + withControlsNamed(problem)}});
    }
    if (notes.empty()) notes.push_back({{"text", kInconsistentNote}});
    observation["note"] = std::move(notes);
  }
  observation["derivedFrom"] =
      Json::array({reference(responseUrl, "QuestionnaireResponse")});
  return entry(url, std::move(observation), "Observation", "");
}

class FhirFormat : public ExportFormat {
 public:
  explicit FhirFormat(std::ostream& out) : out_(out) {}

  void add(const ReadReport& report) override {
    const std::string patient = entryUrl(report, EntryKind::kPatient);
    const std::string response = entryUrl(report, EntryKind::kResponse);
    const std::string observation = entryUrl(report, EntryKind::kObservation);
    // All three are serialised before any is written, so a word that cannot
    // be written leaves no half of a report in the output.
    const std::array<std::string, 3> entries = {
        patientEntry(report, patient).dump(),
        responseEntry(report, response, patient).dump(),
        observationEntry(report, observation, patient, response).dump()};
    open();
    for (const std::string& text : entries) {
      // FHIR allows no empty array, so the entries open with the first one.
      out_ << (anyEntry_ ? ",\n" : ",\"entry\":[\n") << text;
      anyEntry_ = true;
    }
  }

  void finish(const ExportSummary&) override {
    open();
    if (anyEntry_) out_ << "\n]";
    out_ << "}\n";
    out_.flush();
  }

 private:
  // The Bundle opens with its first report, or its end when there is none,
  // so that a run that fails before reading anything writes nothing.
  void open() {
    if (opened_) return;
    out_ << R"({"resourceType":"Bundle","type":"transaction")";
    opened_ = true;
  }

  std::ostream& out_;
  bool opened_ = false;
  bool anyEntry_ = false;
};

}  // namespace

std::optional<std::string> fhirDate(std::string_view typed) {
  if (typed.size() != 10 || typed[2] != '/' || typed[5] != '/') {
    return std::nullopt;
  }
  for (std::size_t k : {0, 1, 3, 4, 6, 7, 8, 9}) {
    if (!isDigit(typed[k])) return std::nullopt;
  }
  const int day = twoDigits(typed, 0);
  const int month = twoDigits(typed, 3);
  const int year = twoDigits(typed, 6) * 100 + twoDigits(typed, 8);
  if (year < 1 || month < 1 || month > 12 || day < 1 ||
      day > daysInMonth(month, year)) {
    return std::nullopt;
  }
  std::string date(typed.substr(6, 4));
  date += '-';
  date += typed.substr(3, 2);
  date += '-';
  date += typed.substr(0, 2);
  return date;
}

const std::string& criterionText(std::size_t k) {
  static const std::array<std::string, kCriterionCount> kTexts = [] {
    std::array<std::string, kCriterionCount> texts;
    for (std::size_t c = 0; c < kCriterionCount; ++c) {
      texts[c] = plainCriterion(kCriteria[c].reportForm);
    }
    return texts;
  }();
  return kTexts.at(k);
}

std::string queryEncoded(std::string_view value) {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                      isDigit(c) || c == '-' || c == '.' || c == '_' ||
                      c == '~' || c == ':' || c == '/';
    if (keep) {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xf];
    }
  }
  return out;
}

std::unique_ptr<ExportFormat> makeFhirFormat(std::ostream& out) {
  return std::make_unique<FhirFormat>(out);
}

}  // namespace voruvezirud
