#include "export/export_sink.h"

#include "export/base/report_fields.h"

namespace voruvezirud {

void ExportSink::report(const ReadReport& report) {
  if (corrections_ == nullptr) {
    take(report, nullptr);
    return;
  }
  Amendments amendments =
      corrections_->amendmentsFor(report.digest, clientDigest(report));
  // Entered in error: in no count and its problems unsaid; a format that
  // sent it before takes it back.
  if (amendments.voided != nullptr) {
    ++summary_.voided;
    format_.voided(report, amendments);
    return;
  }
  if (!amendments.any()) {
    take(report, nullptr);
    return;
  }
  corrected_ = report;
  applyAmendments(amendments, corrected_.record);
  // A merged-away record's reports are the survivor's client's.
  if (amendments.merge != nullptr && amendments.merge->survivor != nullptr) {
    corrected_.clientIdentity = amendments.merge->survivor->identity;
  }
  take(corrected_, &amendments);
}

void ExportSink::take(const ReadReport& report, const Amendments* amendments) {
  for (const Problem& problem : report.problems) {
    say(problem.place, "report " + std::to_string(report.number) +
                           " is inconsistent: " + problem.sentence);
  }
  ++summary_.reports;
  if (!report.complete)
    ++summary_.incomplete;
  else if (report.band != nullptr)
    ++summary_.perBand[bandIndex(*report.band)];
  if (!report.consistent) ++summary_.inconsistent;
  if (amendments != nullptr) {
    format_.addCorrected(report, *amendments);
  } else {
    format_.add(report);
  }
}

void ExportSink::badCorrections(const std::vector<BadCorrection>& lines) {
  for (const BadCorrection& line : lines) {
    err_ << placedLine(correctionsName_, line.place, line.what) << std::flush;
    ++summary_.badCorrections;
  }
}

int readStatus(const ExportSummary& summary) {
  return summary.damaged > 0 || summary.inconsistent > 0 ||
                 summary.partial > 0 || summary.badCorrections > 0
             ? 1
             : 0;
}

}  // namespace voruvezirud
