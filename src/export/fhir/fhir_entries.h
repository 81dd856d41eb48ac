// The entries of the FHIR export, as JSON text: the Questionnaire's, and per
// report its client's Patient, its QuestionnaireResponse and the Observation
// of its score. Both the one Bundle of a whole file and the split Bundles are
// made of them.
#ifndef VORUVEZIRUD_EXPORT_FHIR_FHIR_ENTRIES_H_
#define VORUVEZIRUD_EXPORT_FHIR_FHIR_ENTRIES_H_

#include <cstddef>
#include <string>
#include <vector>

#include "export/base/corrections.h"
#include "export/base/format.h"
#include "report/report_reader.h"

namespace voruvezirud {

// A transaction Bundle up to its entries, without the closing brace.
extern const char kFhirBundleHead[];

// The Questionnaire's entry, which every Bundle with a response holds.
const std::string& fhirQuestionnaireEntry();

// How the corrections file leaves the report at hand: as typed, with
// corrected words (sent as updates, so that what the server holds is
// replaced), or void (its response and score sent as entered in error).
struct EntryAmending {
  bool corrected = false;
  // The Patient's words (names, birth date) are among the corrected ones.
  bool patientCorrected = false;
  bool voided = false;
  // The report's record when merge lines name it: its entries name the
  // survivor's Patient, and every Patient of its family goes with them.
  const MergeRecord* merge = nullptr;
};

// How the amendments leave a report's entries.
EntryAmending entryAmending(const Amendments& amendments);

// Makes the entries of reports, and notes what of them FHIR cannot carry.
// The report's dates that are not calendar dates, each as a warning: FHIR's
// date elements then hold only the typed text, so the value is left out.
std::vector<std::string> fhirDateWarnings(const AssessmentRecord& record);

class FhirEntryMaker {
 public:
  // How the next entries are made, until set again.
  void setAmending(const EntryAmending& amending) { amending_ = amending; }
  // The Patients that the report's entries need in their Bundle: its
  // client's (by its digest), and with a merge every one of the family, as
  // a merge changes each of them.
  std::vector<ReportDigest> patientsOf(const ReportDigest& client) const;
  // Appends the Patient entry of one of them.
  void addPatient(const ReadReport& report, const ReportDigest& client,
                  std::string& out);
  // Appends the report's QuestionnaireResponse and Observation entries, with
  // ",\n" between them.
  void addReport(const ReadReport& report, const ReportDigest& client,
                 std::string& out);
  // What the entries made since it was last cleared left out, each as a
  // phrase ("its first name is left out of the FHIR Bundle: ...").
  std::vector<std::string>& leftOut() { return left_; }

 private:
  bool carryOrNoteLeftOut(const std::string& text, const char* what,
                          std::string& json);
  void addString(const char* name, const std::string& value);
  void addReference(const char* name, const std::string& url, const char* type);
  void openEntry(const std::string& url, const char* type);
  void closeEntry(const char* type, std::size_t system, const std::string& hex);
  void closeEntryReplacing(const char* type, std::size_t system,
                           const std::string& hex);
  void addIdentifier(std::size_t system, const std::string& hex);
  void addDate(const char* element, const std::string& typed, const char* what);
  void writePatient(const ReadReport& report, const ReportDigest& client,
                    const std::string& url);
  void writeNames(const std::string& first, const std::string& last);
  void writeMergedPatient(const MergeRecord& record);
  void addLink(const MergeRecord& other, const char* type);
  void addItem(const ReadReport& report, std::size_t k);
  void addResponse(const ReadReport& report, const std::string& hex,
                   const std::string& url, const std::string& patientUrl);
  void addObservation(const ReadReport& report, const std::string& hex,
                      const std::string& responseUrl,
                      const std::string& patientUrl);
  void addNotes(const ReadReport& report);
  static std::string answerName(std::size_t k);
  // Whether the report's entries replace those the server has: a corrected
  // or voided report was sent before as typed.
  bool replaces() const { return amending_.corrected || amending_.voided; }

  // Where the entries at hand go.
  std::string* text_ = nullptr;
  EntryAmending amending_;
  std::vector<std::string> left_;
};

// A format made of FHIR entries: a corrected report replaces what the
// server has, and a voided one is sent as entered in error.
class FhirEntriesFormat : public ExportFormat {
 public:
  explicit FhirEntriesFormat(FormatNotices& notices) : ExportFormat(notices) {}
  void addCorrected(const ReadReport& report,
                    const Amendments& amendments) override {
    entries_.setAmending(entryAmending(amendments));
    add(report);
    entries_.setAmending({});
  }
  void voided(const ReadReport& report, const Amendments& amendments) override {
    addCorrected(report, amendments);
  }

 protected:
  FhirEntryMaker entries_;
};

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_EXPORT_FHIR_FHIR_ENTRIES_H_
