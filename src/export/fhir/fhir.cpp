// The one Bundle of a whole file, written as the reports come.
#include "export/fhir/fhir.h"

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "export/base/digest_set.h"
#include "export/base/format.h"
#include "export/base/report_fields.h"
#include "export/fhir/fhir_entries.h"

namespace voruvezirud {
namespace {

class FhirFormat : public FhirEntriesFormat {
 public:
  FhirFormat(std::ostream& out, FormatNotices& notices)
      : FhirEntriesFormat(notices), out_(out) {}

  void add(const ReadReport& report) override {
    // A copy of a report already in the Bundle is the same assessment: its
    // entries are there, and a second set with the same conditions would
    // leave it to the server whether to store it twice.
    if (reports_.contains(report.digest)) return;
    for (const std::string& what : fhirDateWarnings(report.record)) {
      warned(report, what);
    }
    const ReportDigest client = clientDigest(report);
    entries_.leftOut().clear();
    text_.clear();
    // All entries are made before any is written, so that a word that cannot
    // be written leaves no half of a report in the output. Each Patient is
    // in the Bundle once.
    const std::vector<ReportDigest> patients = entries_.patientsOf(client);
    for (const ReportDigest& patient : patients) {
      if (clients_.contains(patient)) continue;
      text_ += ",\n";
      entries_.addPatient(report, patient, text_);
    }
    text_ += ",\n";
    entries_.addReport(report, client, text_);
    open();
    pending_ += text_;
    if (pending_.size() >= kChunk) writePending();
    for (const ReportDigest& patient : patients) clients_.insert(patient);
    reports_.insert(report.digest);
    for (const std::string& what : entries_.leftOut())
      partlyWritten(report, what);
  }

  void finish(const ExportSummary&) override {
    // FHIR allows no empty array: with no report, the Bundle has no entry.
    if (opened_) {
      writePending();
      out_ << "\n]";
    } else {
      out_ << kFhirBundleHead;
    }
    out_ << "}\n";
    out_.flush();
  }

 private:
  // The entries go out in pieces of about this size: a write per report
  // costs more than making its entries.
  static constexpr std::size_t kChunk = std::size_t{256} * 1024;

  void writePending() {
    out_ << pending_;
    pending_.clear();
  }

  // The Bundle opens with its first report, or its end when there is none,
  // so that a run that fails before reading anything writes nothing. The
  // Questionnaire, which every response names, comes first.
  void open() {
    if (opened_) return;
    pending_ = kFhirBundleHead;
    pending_ += ",\"entry\":[\n";
    pending_ += fhirQuestionnaireEntry();
    opened_ = true;
  }

  std::ostream& out_;
  bool opened_ = false;
  DigestSet clients_;
  DigestSet reports_;
  // Entries not yet written.
  std::string pending_;
  // The report at hand's entries.
  std::string text_;
};

}  // namespace

std::unique_ptr<ExportFormat> makeFhirFormat(const StreamOutput& output) {
  return std::make_unique<FhirFormat>(output.out, output.notices);
}

}  // namespace voruvezirud
