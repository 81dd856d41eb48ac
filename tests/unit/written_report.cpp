#include "written_report.h"

#include <sstream>
#include <stdexcept>
#include <vector>

#include "report/report.h"

namespace voruvezirud {

namespace {

class KeepReports : public ReportSink {
 public:
  void report(const ReadReport& report) override { reports.push_back(report); }
  void damage(const Damage& damage) override {
    throw std::logic_error("a written report read back as damaged: " +
                           damage.what);
  }
  std::vector<ReadReport> reports;
};

}  // namespace

ReadReport writtenAndRead(const AssessmentRecord& record, std::uint64_t number,
                          DigestFunction digest) {
  std::istringstream in(composeReport(record));
  StreamSource source(in);
  KeepReports kept;
  readReports(source, utf8Decoder(), kept, digest);
  if (kept.reports.size() != 1) {
    throw std::logic_error("a written report did not read back as one");
  }
  ReadReport report = kept.reports[0];
  report.number = number;
  return report;
}

}  // namespace voruvezirud
