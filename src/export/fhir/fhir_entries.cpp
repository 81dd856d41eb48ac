#include "export/fhir/fhir_entries.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <nlohmann/json.hpp>
#include <ostream>
#include <tuple>
#include <utility>
#include <vector>

#include "export/base/calendar.h"
#include "export/base/report_fields.h"
#include "export/fhir/fhir_values.h"
#include "platform/sha256.h"
#include "platform/text.h"
#include "report/criteria.h"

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

constexpr char kQuestionnaireName[] = "VoruvezirudAlcoholUseDisorderCriteria";
constexpr char kQuestionnaireTitle[] =
    "DSM-5 criteria for alcohol use disorder";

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
constexpr char kDataAbsentSystem[] =
    "http://terminology.hl7.org/CodeSystem/data-absent-reason";
constexpr char kInconsistentNote[] =
    "The report is inconsistent; its score and verdict are given as it "
    "states them: ";

// A JSON string of the text, escaped by nlohmann-json's serialiser, which
// throws for text that is not UTF-8.
std::string jsonString(std::string_view text) { return Json(text).dump(); }

// The urn:uuid made from 16 bytes of a digest (half 0 or 1), so that the same
// report always has the same entries. Version 8 (made by its writer's own
// rule) and the RFC 4122 variant.
std::string uuidFrom(const ReportDigest& digest, std::size_t half) {
  std::array<unsigned char, 16> bytes{};
  std::memcpy(bytes.data(), digest.data() + 16 * half, bytes.size());
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x80);
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
  std::string url = "urn:uuid:";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) url += '-';
    url += hexDigit(bytes[i] >> 4u);
    url += hexDigit(bytes[i]);
  }
  return url;
}

// A token search parameter: name=system|code, each part escaped, the whole
// value percent-encoded.
std::string tokenCondition(const char* name, std::string_view system,
                           std::string_view code) {
  return std::string(name) + "=" +
         queryEncoded(searchEscaped(system) + "|" + searchEscaped(code));
}

// The members of a JSON object without its braces, to be written into an
// object that has others.
std::string members(const Json& object) {
  const std::string text = object.dump();
  return text.substr(1, text.size() - 2);
}
Json coding(const char* system, const char* code, const char* display) {
  return {{"system", system}, {"code", code}, {"display", display}};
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
    Json code = {{"system", kIcd10cmSystem}, {"code", band.icd10cmCode}};
    if (const char* display = icd10cmDisplay(band.icd10cmCode)) {
      code["display"] = display;
    }
    value = {{"coding", Json::array({code})}, {"text", text}};
  }
  return {{"code", {{"text", kVerdictText}}}, {"valueCodeableConcept", value}};
}

Json questionnaire() {
  Json options = Json::array();
  for (const AnswerCode& code : kAnswerCodes) {
    options.push_back(
        {{"valueCoding", coding(kLoincSystem, code.code, code.display)}});
  }
  Json items = Json::array();
  for (std::size_t k = 0; k < kCriterionCount; ++k) {
    items.push_back({{"linkId", std::to_string(k + 1)},
                     {"text", criterionText(k)},
                     {"type", "open-choice"},
                     {"answerOption", options}});
  }
  return {{"resourceType", "Questionnaire"},
          {"url", kFhirQuestionnaireUrl},
          {"version", kFhirQuestionnaireVersion},
          {"name", kQuestionnaireName},
          {"title", kQuestionnaireTitle},
          {"status", "active"},
          {"subjectType", Json::array({"Patient"})},
          {"item", std::move(items)}};
}

// Which status a report's Observation has, in the order of FixedParts'
// observation heads.
enum ObservationKind : std::size_t { kFinal, kPreliminary, kCancelled };

ObservationKind observationKind(const ReadReport& report) {
  if (!report.complete) return kCancelled;
  return report.consistent ? kFinal : kPreliminary;
}

// What an incomplete interview's Observation says in place of a score.
std::string incompleteNote(const ReadReport& report) {
  const std::size_t answered = answeredCriteria(report.record);
  return "The interview ended with " +
         std::to_string(kCriterionCount - answered) + " of the " +
         std::to_string(kCriterionCount) +
         " criteria unanswered, so it has no score; " +
         std::to_string(report.record.yesTally) + " of the " +
         std::to_string(answered) + " answers given are yes.";
}

// The identifier systems, in the order of FixedParts' tables.
enum System : std::size_t { kClient, kReport, kScore };
constexpr const char* kSystems[] = {kFhirClientSystem, kFhirReportSystem,
                                    kFhirScoreSystem};

// The parts of the entries that are the same for every report, serialised
// once: the Bundle's size makes a JSON tree per resource too slow.
struct FixedParts {
  std::string questionnaireEntry;
  // The fixed members of every response, and of every observation, that
  // stand before its subject.
  std::string responseHead[2];     // [complete]
  std::string observationHead[3];  // [ObservationKind]
  // The same for a report entered in error.
  std::string voidedResponseHead;
  std::string voidedObservationHead;
  // Per criterion: the item up to its answer, and the answer of each code.
  std::array<std::string, kCriterionCount> itemHead;
  std::array<std::string, std::size(kAnswerCodes)> codedAnswer;
  std::array<std::string, std::tuple_size<VerdictTable>::value> verdict;
  std::string originalTextHead;
  // What an incomplete interview's Observation has in place of a value.
  std::string scoreAbsent;
  // Per identifier system: the identifier's JSON and its condition's JSON
  // string, each up to the digest's hex digits, which need no escape in JSON,
  // in a search or in a URL.
  std::array<std::string, std::size(kSystems)> identifierHead;
  std::array<std::string, std::size(kSystems)> conditionHead;
};

// The Questionnaire's entry: created on a server that lacks it, found there
// by its url and version.
std::string questionnaireEntry() {
  const std::string url = kFhirQuestionnaireUrl;
  const std::string version = kFhirQuestionnaireVersion;
  const Json entry = {
      {"fullUrl", uuidFrom(sha256(url + "|" + version), 0)},
      {"resource", questionnaire()},
      {"request",
       {{"method", "POST"},
        {"url", "Questionnaire"},
        {"ifNoneExist",
         "url=" + queryEncoded(searchEscaped(url)) +
             "&version=" + queryEncoded(searchEscaped(version))}}}};
  return entry.dump();
}

// A response's status: an interview that ended early was abandoned with the
// answers it has, and a report entered in error says so.
void setResponseHeads(FixedParts& p) {
  const std::string questionnaire =
      std::string(kFhirQuestionnaireUrl) + "|" + kFhirQuestionnaireVersion;
  for (const bool complete : {false, true}) {
    p.responseHead[complete] =
        members({{"questionnaire", questionnaire},
                 {"status", complete ? "completed" : "stopped"}});
  }
  p.voidedResponseHead = members(
      {{"questionnaire", questionnaire}, {"status", "entered-in-error"}});
}

// An observation's status: a score that disagrees with its answers is not a
// final result, and an interview that ended early has no score at all, for
// the reason that scoreAbsent gives.
void setObservationHeads(FixedParts& p) {
  constexpr const char* kObservationStatus[] = {"final", "preliminary",
                                                "cancelled"};
  const auto observationHead = [](const char* status) {
    return members(
        {{"status", status},
         {"category",
          Json::array(
              {{{"coding", Json::array({coding(kCategorySystem, "survey",
                                               "Survey")})}}})},
         {"code", {{"text", kScoreText}}}});
  };
  for (std::size_t kind = 0; kind < std::size(kObservationStatus); ++kind) {
    p.observationHead[kind] = observationHead(kObservationStatus[kind]);
  }
  p.voidedObservationHead = observationHead("entered-in-error");
  p.scoreAbsent = members(
      {{"dataAbsentReason",
        {{"coding", Json::array({coding(kDataAbsentSystem, "not-performed",
                                        "Not Performed")})},
         {"text",
          "The interview ended before every criterion was "
          "answered"}}}});
}

// What a report's answers are written with: each criterion's item, each
// answer as its LOINC code, each band of the verdict, and the extension
// that keeps a typed text as it was.
void setAnswerParts(FixedParts& p) {
  for (std::size_t k = 0; k < kCriterionCount; ++k) {
    p.itemHead[k] = members(
        {{"linkId", std::to_string(k + 1)}, {"text", criterionText(k)}});
  }
  for (std::size_t c = 0; c < std::size(kAnswerCodes); ++c) {
    const AnswerCode& code = kAnswerCodes[c];
    p.codedAnswer[c] =
        members({{"answer",
                  Json::array({{{"valueCoding", coding(kLoincSystem, code.code,
                                                       code.display)}}})}});
  }
  for (std::size_t b = 0; b < kVerdictTable.size(); ++b) {
    p.verdict[b] = verdictComponent(kVerdictTable[b]).dump();
  }
  p.originalTextHead = members({{"url", kOriginalTextExtension}});
}

// Each system's identifier and search condition, cut before the digest
// that follows them.
void setIdentifierHeads(FixedParts& p) {
  for (std::size_t i = 0; i < std::size(kSystems); ++i) {
    const std::string identifier =
        Json({{"system", kSystems[i]}, {"value", ""}}).dump();
    p.identifierHead[i] = identifier.substr(0, identifier.size() - 2);
    const std::string condition =
        jsonString(tokenCondition("identifier", kSystems[i], ""));
    p.conditionHead[i] = condition.substr(0, condition.size() - 1);
  }
}

const FixedParts& fixedParts() {
  static const FixedParts parts = [] {
    FixedParts p;
    p.questionnaireEntry = questionnaireEntry();
    setResponseHeads(p);
    setObservationHeads(p);
    setAnswerParts(p);
    setIdentifierHeads(p);
    return p;
  }();
  return parts;
}

}  // namespace

EntryAmending entryAmending(const Amendments& amendments) {
  EntryAmending amending;
  amending.corrected = amendments.any();
  amending.voided = amendments.voided != nullptr;
  amending.merge = amendments.merge;
  for (const CorrectedField field :
       {CorrectedField::kFirstName, CorrectedField::kLastName,
        CorrectedField::kBirthDate}) {
    amending.patientCorrected =
        amending.patientCorrected ||
        amendments.by[static_cast<std::size_t>(field)] != nullptr;
  }
  return amending;
}

const char kFhirBundleHead[] =
    R"({"resourceType":"Bundle","type":"transaction")";

const std::string& fhirQuestionnaireEntry() {
  return fixedParts().questionnaireEntry;
}

std::vector<ReportDigest> FhirEntryMaker::patientsOf(
    const ReportDigest& client) const {
  if (amending_.merge == nullptr) return {client};
  std::vector<ReportDigest> patients;
  for (const MergeRecord* record : amending_.merge->family) {
    patients.push_back(record->digest);
  }
  return patients;
}

void FhirEntryMaker::addPatient(const ReadReport& report,
                                const ReportDigest& client, std::string& out) {
  text_ = &out;
  if (amending_.merge != nullptr) {
    for (const MergeRecord* record : amending_.merge->family) {
      if (record->digest == client) {
        writeMergedPatient(*record);
        return;
      }
    }
  }
  writePatient(report, client, uuidFrom(client, 0));
}

void FhirEntryMaker::addReport(const ReadReport& report,
                               const ReportDigest& client, std::string& out) {
  text_ = &out;
  const std::string patientUrl = uuidFrom(client, 0);
  const std::string responseUrl = uuidFrom(report.digest, 0);
  const std::string hex = hexDigits(report.digest);
  addResponse(report, hex, responseUrl, patientUrl);
  *text_ += ",\n";
  addObservation(report, hex, responseUrl, patientUrl);
}

// The text as a JSON string when FHIR can carry it; otherwise nothing, and
// `what` is noted as left out.
bool FhirEntryMaker::carryOrNoteLeftOut(const std::string& text,
                                        const char* what, std::string& json) {
  if (text.empty()) return false;
  if (const char* fault = fhirStringFault(text)) {
    left_.push_back(std::string(what) +
                    " is left out of the FHIR Bundle: " + fault);
    return false;
  }
  json = jsonString(text);
  return true;
}

void FhirEntryMaker::addString(const char* name, const std::string& value) {
  *text_ += ",\"";
  *text_ += name;
  *text_ += "\":";
  *text_ += jsonString(value);
}

void FhirEntryMaker::addReference(const char* name, const std::string& url,
                                  const char* type) {
  *text_ += ",\"";
  *text_ += name;
  *text_ += "\":{\"reference\":\"";
  *text_ += url;
  *text_ += "\",\"type\":\"";
  *text_ += type;
  *text_ += "\"}";
}

void FhirEntryMaker::openEntry(const std::string& url, const char* type) {
  *text_ += "{\"fullUrl\":\"";
  *text_ += url;
  *text_ += "\",\"resource\":{\"resourceType\":\"";
  *text_ += type;
  *text_ += '"';
}

// Closes the resource and adds its creation, only if the server has no
// resource with its identifier.
void FhirEntryMaker::closeEntry(const char* type, std::size_t system,
                                const std::string& hex) {
  *text_ += "},\"request\":{\"method\":\"POST\",\"url\":\"";
  *text_ += type;
  *text_ += "\",\"ifNoneExist\":";
  *text_ += fixedParts().conditionHead[system];
  *text_ += hex;
  *text_ += "\"}}";
}

// Closes the resource and adds its conditional update: created where the
// server has none with its identifier, and put in place of the one it has.
// Earlier versions sent incomplete interviews as completed, with a final
// score; sending again mends them without a second copy.
void FhirEntryMaker::closeEntryReplacing(const char* type, std::size_t system,
                                         const std::string& hex) {
  *text_ += "},\"request\":{\"method\":\"PUT\",\"url\":\"";
  *text_ += type;
  *text_ += '?';
  // The condition's JSON string without its opening quote.
  *text_ += fixedParts().conditionHead[system].substr(1);
  *text_ += hex;
  *text_ += "\"}}";
}

void FhirEntryMaker::addIdentifier(std::size_t system, const std::string& hex) {
  *text_ += fixedParts().identifierHead[system];
  *text_ += hex;
  *text_ += "\"}";
}

// A date element from a typed date: the date when it is a valid one, or else
// the typed text in the originalText extension with no value.
void FhirEntryMaker::addDate(const char* element, const std::string& typed,
                             const char* what) {
  if (const std::uint32_t date = dateNumber(typed)) {
    addString(element, isoForm(date));
    return;
  }
  std::string json;
  if (!carryOrNoteLeftOut(withControlsNamed(typed), what, json)) return;
  *text_ += ",\"_";
  *text_ += element;
  *text_ += "\":{\"extension\":[{";
  *text_ += fixedParts().originalTextHead;
  *text_ += ",\"valueString\":";
  *text_ += json;
  *text_ += "}]}";
}

std::vector<std::string> fhirDateWarnings(const AssessmentRecord& record) {
  std::vector<std::string> warnings;
  if (record.todaysDate.empty()) {
    warnings.push_back(
        "it has no assessment date: FHIR's authored and effectiveDateTime are "
        "left out");
  } else if (dateNumber(record.todaysDate) == 0) {
    warnings.push_back("its assessment date " + record.todaysDate +
                       " is not a calendar date DD/MM/YYYY: FHIR's authored "
                       "and effectiveDateTime are left out, the typed text "
                       "kept as their originalText");
  }
  if (!record.dateOfBirth.empty() && dateNumber(record.dateOfBirth) == 0) {
    warnings.push_back("its birth date " + record.dateOfBirth +
                       " is not a calendar date DD/MM/YYYY: FHIR's birthDate "
                       "is left out, the typed text kept as its originalText");
  }
  return warnings;
}

// The Patient is found again by its identifier, whatever its words: a
// token's exact match is the one search that every server answers alike.
void FhirEntryMaker::writePatient(const ReadReport& report,
                                  const ReportDigest& client,
                                  const std::string& url) {
  const AssessmentRecord& record = report.record;
  const std::string hex = hexDigits(client);
  openEntry(url, "Patient");
  *text_ += ",\"identifier\":[";
  addIdentifier(kClient, hex);
  *text_ += ']';
  writeNames(record.firstName, record.lastName);
  addDate("birthDate", record.dateOfBirth, "its date of birth as typed");
  // Corrected words replace those that the server keeps.
  if (amending_.patientCorrected && !amending_.voided) {
    closeEntryReplacing("Patient", kClient, hex);
  } else {
    closeEntry("Patient", kClient, hex);
  }
}

void FhirEntryMaker::writeNames(const std::string& first,
                                const std::string& last) {
  std::string family;
  std::string given;
  const bool hasFamily =
      carryOrNoteLeftOut(withControlsNamed(last), "its last name", family);
  const bool hasGiven =
      carryOrNoteLeftOut(withControlsNamed(first), "its first name", given);
  if (hasFamily || hasGiven) {
    *text_ += ",\"name\":[{";
    if (hasFamily) *text_ += "\"family\":" + family;
    if (hasFamily && hasGiven) *text_ += ',';
    if (hasGiven) *text_ += "\"given\":[" + given + "]";
    *text_ += "}]";
  }
}

// A Patient that merge lines name keeps its own identifier, so that no
// search for one finds two, and is put whole as the merges now leave it:
// merged away, inactive and replaced by its survivor; else active, and
// replacing the records merged into it.
void FhirEntryMaker::writeMergedPatient(const MergeRecord& record) {
  const std::string hex = hexDigits(record.digest);
  openEntry(uuidFrom(record.digest, 0), "Patient");
  *text_ += ",\"identifier\":[";
  addIdentifier(kClient, hex);
  *text_ +=
      record.survivor == nullptr ? "],\"active\":true" : "],\"active\":false";
  writeNames(record.words[0], record.words[1]);
  addDate("birthDate", record.words[2], "its date of birth as typed");
  const std::size_t before = text_->size();
  *text_ += ",\"link\":[";
  const std::size_t start = text_->size();
  if (record.survivor != nullptr) {
    addLink(*record.survivor, "replaced-by");
  } else {
    for (const MergeRecord* other : record.family) {
      if (other->survivor == &record) addLink(*other, "replaces");
    }
  }
  if (text_->size() == start) {
    text_->resize(before);
  } else {
    *text_ += ']';
  }
  closeEntryReplacing("Patient", kClient, hex);
}

void FhirEntryMaker::addLink(const MergeRecord& other, const char* type) {
  if (text_->back() == '}') *text_ += ',';
  *text_ += "{\"other\":{\"reference\":\"";
  *text_ += uuidFrom(other.digest, 0);
  *text_ += "\",\"type\":\"Patient\"},\"type\":\"";
  *text_ += type;
  *text_ += "\"}";
}

void FhirEntryMaker::addItem(const ReadReport& report, std::size_t k) {
  const FixedParts& fixed = fixedParts();
  *text_ += '{';
  *text_ += fixed.itemHead[k];
  const char typed = report.record.answers[k];
  bool coded = false;
  for (std::size_t c = 0; c < std::size(kAnswerCodes); ++c) {
    if (typed == kAnswerCodes[c].answer) {
      *text_ += ',';
      *text_ += fixed.codedAnswer[c];
      coded = true;
    }
  }
  std::string json;
  if (!coded && typed != kNoAnswer &&
      carryOrNoteLeftOut(withControlsNamed(report.answerTexts[k]),
                         answerName(k).c_str(), json)) {
    *text_ += ",\"answer\":[{\"valueString\":";
    *text_ += json;
    *text_ += "}]";
  }
  *text_ += '}';
}

void FhirEntryMaker::addResponse(const ReadReport& report,
                                 const std::string& hex, const std::string& url,
                                 const std::string& patientUrl) {
  openEntry(url, "QuestionnaireResponse");
  *text_ += ",\"identifier\":";
  addIdentifier(kReport, hex);
  *text_ += ',';
  *text_ += amending_.voided ? fixedParts().voidedResponseHead
                             : fixedParts().responseHead[report.complete];
  addReference("subject", patientUrl, "Patient");
  addDate("authored", report.record.todaysDate, "its date as typed");
  *text_ += ",\"item\":[";
  for (std::size_t k = 0; k < kCriterionCount; ++k) {
    if (k > 0) *text_ += ',';
    addItem(report, k);
  }
  *text_ += ']';
  if (report.complete && !replaces()) {
    closeEntry("QuestionnaireResponse", kReport, hex);
  } else {
    closeEntryReplacing("QuestionnaireResponse", kReport, hex);
  }
}

void FhirEntryMaker::addObservation(const ReadReport& report,
                                    const std::string& hex,
                                    const std::string& responseUrl,
                                    const std::string& patientUrl) {
  const FixedParts& fixed = fixedParts();
  openEntry(uuidFrom(report.digest, 1), "Observation");
  *text_ += ",\"identifier\":[";
  addIdentifier(kScore, hex);
  *text_ += "],";
  *text_ += amending_.voided ? fixed.voidedObservationHead
                             : fixed.observationHead[observationKind(report)];
  addReference("subject", patientUrl, "Patient");
  if (const std::uint32_t date = dateNumber(report.record.todaysDate)) {
    addString("effectiveDateTime", isoForm(date));
  }
  if (report.complete) {
    *text_ += ",\"valueInteger\":";
    *text_ += std::to_string(report.record.yesTally);
    if (report.band != nullptr) {
      *text_ += ",\"component\":[";
      *text_ += fixed.verdict[bandIndex(*report.band)];
      *text_ += ']';
    }
  } else {
    *text_ += ',';
    *text_ += fixed.scoreAbsent;
  }
  addNotes(report);
  *text_ += ",\"derivedFrom\":[{\"reference\":\"";
  *text_ += responseUrl;
  *text_ += "\",\"type\":\"QuestionnaireResponse\"}]";
  if (report.complete && !replaces()) {
    closeEntry("Observation", kScore, hex);
  } else {
    closeEntryReplacing("Observation", kScore, hex);
  }
}

// How far an incomplete interview went, and what makes a report
// inconsistent, one note each; none for a complete, consistent report.
void FhirEntryMaker::addNotes(const ReadReport& report) {
  std::vector<std::string> notes;
  if (!report.complete) notes.push_back(jsonString(incompleteNote(report)));
  const std::size_t disagreements = notes.size();
  std::string json;
  for (const Problem& problem : report.problems) {
    if (carryOrNoteLeftOut(
            kInconsistentNote + withControlsNamed(problem.sentence),
            "a note on what disagrees", json)) {
      notes.push_back(json);
    }
  }
  if (!report.consistent && notes.size() == disagreements) {
    notes.push_back(jsonString(kInconsistentNote));
  }
  if (notes.empty()) return;
  *text_ += ",\"note\":[";
  for (std::size_t i = 0; i < notes.size(); ++i) {
    *text_ += i == 0 ? "{\"text\":" : ",{\"text\":";
    *text_ += notes[i];
    *text_ += '}';
  }
  *text_ += ']';
}

std::string FhirEntryMaker::answerName(std::size_t k) {
  return "its answer to criterion " + std::to_string(k + 1);
}

}  // namespace voruvezirud
