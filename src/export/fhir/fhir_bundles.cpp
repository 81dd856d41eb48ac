#include "export/fhir/fhir_bundles.h"

#include <utility>
#include <vector>

#include "export/base/digest_set.h"
#include "export/base/report_fields.h"
#include "export/fhir/fhir_entries.h"

namespace voruvezirud {
namespace {

constexpr char kEntriesOpen[] = ",\"entry\":[\n";
constexpr char kEntriesClose[] = "\n]}\n";
constexpr char kEntrySeparator[] = ",\n";

class SplitFhirFormat : public FhirEntriesFormat {
 public:
  explicit SplitFhirFormat(const BundleOutput& output)
      : FhirEntriesFormat(output.notices),
        limits_(output.limits),
        sink_(output.sink),
        counts_(output.counts) {}

  void add(const ReadReport& report) override {
    // A copy of a report already exported is the same assessment.
    if (reports_.contains(report.digest)) return;
    reports_.insert(report.digest);
    for (const std::string& what : fhirDateWarnings(report.record)) {
      warned(report, what);
    }
    // Once the sink has refused a Bundle, the rest is not sent out of order,
    // but counted for the account of what was not sent.
    if (counts_.stopped) {
      notSent(report);
      return;
    }
    const ReportDigest client = clientDigest(report);
    entries_.leftOut().clear();
    reportText_.clear();
    reportText_ += kEntrySeparator;
    entries_.addReport(report, client, reportText_);
    // The client's Patient (with a merge, its family's) goes into every
    // Bundle that names it.
    const std::vector<ReportDigest> patients = entries_.patientsOf(client);
    const std::size_t noted = entries_.leftOut().size();
    makePatients(report, patients);
    if (!bundle_.reports.empty() && !fits()) {
      if (!flush()) {
        notSent(report);
        return;
      }
      entries_.leftOut().resize(noted);
      makePatients(report, patients);
    }
    if (bundle_.reports.empty() && !fits()) {
      ++counts_.tooLarge;
      sink_.tooLarge(report);
      partlyWritten(report, "its entries take " + std::to_string(sizeWith()) +
                                " bytes in a Bundle, more than the " +
                                std::to_string(limits_.bytes) +
                                " that --bundle-bytes allows: it is left out");
      return;
    }
    open();
    bundle_.text += patientText_;
    bundle_.entries += missing_.size();
    for (const ReportDigest& patient : missing_) {
      bundleClients_.insert(patient);
      bundle_.repeated.push_back(clients_.contains(patient));
      clients_.insert(patient);
    }
    bundle_.text += reportText_;
    bundle_.entries += 2;
    bundle_.repeated.insert(bundle_.repeated.end(), 2, false);
    bundle_.reports.push_back(
        {report.number, report.place.line, report.place.offset});
    for (const std::string& what : entries_.leftOut()) {
      partlyWritten(report, what);
    }
  }

  void finish(const ExportSummary&) override {
    if (!counts_.stopped && !bundle_.reports.empty()) flush();
    if (!counts_.stopped && !sink_.finish()) counts_.stopped = true;
  }

 private:
  // A report met once the sink has refused a Bundle.
  void notSent(const ReadReport& report) {
    const BundledReport left{report.number, report.place.line,
                             report.place.offset};
    ++counts_.afterStop;
    if (counts_.namedAfterStop.size() < kNamedReports) {
      counts_.namedAfterStop.push_back(left);
    }
    counts_.lastAfterStop = left;
  }

  // The entries of the Patients that the Bundle at hand lacks.
  void makePatients(const ReadReport& report,
                    const std::vector<ReportDigest>& patients) {
    patientText_.clear();
    missing_.clear();
    for (const ReportDigest& patient : patients) {
      if (bundleClients_.contains(patient)) continue;
      patientText_ += kEntrySeparator;
      entries_.addPatient(report, patient, patientText_);
      missing_.push_back(patient);
    }
  }

  // The Bundle's bytes with the report at hand added and the Bundle closed.
  std::size_t sizeWith() const {
    const std::size_t now =
        bundle_.reports.empty() ? openSize() : bundle_.text.size();
    return now + patientText_.size() + reportText_.size() +
           sizeof kEntriesClose - 1;
  }

  bool fits() const {
    const std::size_t entries =
        (bundle_.reports.empty() ? 1 : bundle_.entries) + missing_.size() + 2;
    return entries <= limits_.entries && sizeWith() <= limits_.bytes;
  }

  static std::size_t openSize() {
    return std::string(kFhirBundleHead).size() + sizeof kEntriesOpen - 1 +
           fhirQuestionnaireEntry().size();
  }

  // A Bundle opens with the Questionnaire, which its responses name.
  void open() {
    if (!bundle_.reports.empty()) return;
    bundle_.number = counts_.bundles + 1;
    bundle_.text = kFhirBundleHead;
    bundle_.text += kEntriesOpen;
    bundle_.text += fhirQuestionnaireEntry();
    bundle_.entries = 1;
    bundle_.repeated.assign(1, bundle_.number > 1);
  }

  // Hands the Bundle on and starts afresh; false when the sink refused it.
  bool flush() {
    bundle_.text += kEntriesClose;
    ++counts_.bundles;
    if (sink_.take(bundle_)) {
      counts_.reports += bundle_.reports.size();
    } else {
      counts_.stopped = true;
    }
    bundle_.text.clear();
    bundle_.reports.clear();
    bundle_.repeated.clear();
    bundle_.entries = 0;
    bundleClients_ = DigestSet();
    return !counts_.stopped;
  }

  const BundleLimits limits_;
  BundleSink& sink_;
  SplitCounts& counts_;
  DigestSet reports_;
  // The clients whose Patient the Bundle at hand holds, and those of all
  // Bundles so far.
  DigestSet bundleClients_;
  DigestSet clients_;
  Bundle bundle_;
  // The report at hand's entries, and its client's Patient entry.
  std::string reportText_;
  std::string patientText_;
  std::vector<ReportDigest> missing_;
};

}  // namespace

std::unique_ptr<ExportFormat> makeSplitFhirFormat(const BundleOutput& output) {
  return std::make_unique<SplitFhirFormat>(output);
}

}  // namespace voruvezirud
