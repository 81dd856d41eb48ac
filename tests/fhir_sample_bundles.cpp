// Writes FHIR Bundles from a table of reports of every kind into a folder,
// for the FHIR validator to check: fhir_sample_bundles FOLDER
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "export/base/corrections.h"
#include "export/base/format.h"
#include "export/base/report_fields.h"
#include "export/export_sink.h"
#include "export/fhir/fhir.h"
#include "platform/sha256.h"
#include "report/report.h"
#include "report/scoring.h"

namespace voruvezirud {
namespace {

struct Sample {
  const char* todaysDate;
  const char* firstName;
  const char* lastName;
  const char* dateOfBirth;
  const char* answers;  // eleven characters
  int statedScore;
  // What makes the report inconsistent, or nullptr.
  const char* problem;
};

// Every band, odd dates and answers, names that need escaping in JSON, in
// FHIR text and in a URL, a report that states the wrong score, and one whose
// score has no verdict at all.
const Sample kSamples[] = {
    {"13/12/2026", "Anna", "Berg", "02/05/1980", "nnnnnnnnnnn", 0, nullptr},
    {"13/12/2026", "Anna", "Berg", "02/05/1980", "ynnnnnnnnnn", 1, nullptr},
    {"29/02/2024", "Zo\xC3\xAB",
     "\xC3\x98"
     "deg\xC3\xA5rd",
     "29/02/2000", "yynnnnnnnnn", 2, nullptr},
    {"01/01/2027", "\xE6\x9D\x8E", "\xE7\x8E\x8B", "31/12/1999", "yyynnnnnnnn",
     3, nullptr},
    {"31/02/2000", "Jo&n=", "O'Neil%20+|", "29/02/2001", "yyyyn------", 4,
     nullptr},
    {"13-12-2026", "Q\"uote\\", "Back", "2/5/1980", "yyyyyYN?-\x82\x01", 5,
     nullptr},
    {"", "", "Nameless", "", "yyyyyynnnnn", 6, nullptr},
    {"13/12/2026", "Eleven", "", "00/00/0000", "yyyyyyyyyyy", 11, nullptr},
    {"13/12/2026", "Esc\x1B[0m", "Bell\x07", "01/01/1970", "nnnnnnnnnnn", 0,
     nullptr},
    {"13/12/2026", "Wrong", "Score", "01/01/1970", "yynnnnnnnnn", 5,
     "the stated score 5 is not the 2 'y' answers"},
    {"13/12/2026", "Out", "OfRange", "01/01/1970", "yyyyyyyyyyy", 12,
     "the score 12 has no verdict line"},
};

ReadReport reportFrom(const Sample& sample, std::uint64_t number) {
  ReadReport report;
  report.number = number;
  report.place = {number * 30, number * 2000};
  report.record.todaysDate = sample.todaysDate;
  report.record.firstName = sample.firstName;
  report.record.lastName = sample.lastName;
  report.record.dateOfBirth = sample.dateOfBirth;
  const std::string answers = sample.answers;
  for (std::size_t k = 0; k < kCriterionCount; ++k) {
    report.record.answers[k] = answers.at(k);
    // As the reader gives them, converted like the words.
    std::size_t badAt = 0;
    utf8Decoder().toUtf8(answers.substr(k, 1), report.answerTexts[k], badAt);
  }
  report.record.yesTally = sample.statedScore;
  report.band = bandFor(sample.statedScore);
  report.complete = answeredAll(report.record);
  report.consistent = sample.problem == nullptr;
  if (sample.problem != nullptr) {
    report.problems.push_back({sample.problem, report.place});
  }
  report.digest = sha256(composeReport(report.record));
  report.clientIdentity = clientIdentityOf(report.record);
  return report;
}

bool writeBundle(const std::string& path,
                 const std::vector<ReadReport>& reports) {
  std::ofstream out(path, std::ios::binary);
  const auto format = makeFhirFormat({out, unheardNotices(), PageSettings()});
  ExportSummary summary;
  for (const ReadReport& report : reports) {
    format->add(report);
    ++summary.reports;
  }
  format->finish(summary);
  out.close();
  if (!out) std::cerr << "fhir_sample_bundles: cannot write " << path << "\n";
  return static_cast<bool>(out);
}

// Two typed records of one client, merged: the merged-away Patient
// inactive and linked to the survivor, which links back, and the merged-away
// report under the survivor.
bool writeMerged(const std::string& path, const ReadReport& keep,
                 const ReadReport& other) {
  const auto key = [](const ReadReport& report) {
    return "client:" + keyOf(clientDigest(report));
  };
  Corrections corrections;
  corrections.read("04/01/2027\truth\tDr E\tmerge\t" + key(keep) + "\t" +
                   key(other) + "\tone person\n");
  for (const ReadReport* report : {&keep, &other}) {
    corrections.noteRecord(*report);
  }
  corrections.resolveMerges(true);
  std::ofstream out(path, std::ios::binary);
  std::ostringstream err;
  ReportNotices notices(path, err);
  const auto format = makeFhirFormat({out, notices, PageSettings()});
  ExportSink sink(path, path, *format, notices, err, &corrections,
                  "corrections");
  sink.report(keep);
  sink.report(other);
  format->finish(sink.summary());
  out.close();
  if (!out || !err.str().empty()) {
    std::cerr << "fhir_sample_bundles: cannot write " << path << ": "
              << err.str() << "\n";
  }
  return static_cast<bool>(out) && err.str().empty();
}

}  // namespace
}  // namespace voruvezirud

int main(int argc, char** argv) {
  using namespace voruvezirud;
  if (argc != 2) {
    std::cerr << "usage: fhir_sample_bundles FOLDER\n";
    return 2;
  }
  const std::string folder = argv[1];
  std::vector<ReadReport> all;
  std::uint64_t number = 0;
  for (const Sample& sample : kSamples)
    all.push_back(reportFrom(sample, ++number));
  // The same report twice, as in a file joined with itself, and the first
  // client assessed again.
  ReadReport again = all.front();
  again.number = ++number;
  all.push_back(again);
  ReadReport later = all.front();
  later.number = ++number;
  later.record.todaysDate = "14/12/2026";
  later.digest = sha256(composeReport(later.record));
  all.push_back(later);
  // Words that FHIR cannot carry as strings: only whitespace (U+00A0 is
  // what CP850's byte 0xFF becomes), or longer than 1 MB.
  ReadReport blank = reportFrom(kSamples[0], ++number);
  blank.record.firstName = "\xC2\xA0";
  blank.record.lastName = "\xE2\x80\xA8\xE3\x80\x80\xEF\xBB\xBF";
  blank.record.dateOfBirth = "\xC2\xA0";
  blank.record.todaysDate = "\xE3\x80\x80";
  blank.record.answers[4] = '\xFF';
  blank.answerTexts[4] = "\xC2\xA0";
  blank.digest = sha256(composeReport(blank.record));
  ReadReport huge = reportFrom(kSamples[1], ++number);
  huge.record.firstName = std::string(std::size_t{2} * 1024 * 1024, 'A');
  huge.record.dateOfBirth = std::string(std::size_t{2} * 1024 * 1024, '/');
  huge.digest = sha256(composeReport(huge.record));
  bool ok = writeBundle(folder + "/no-reports.json", {});
  ok = writeBundle(folder + "/one-report.json", {all.front()}) && ok;
  ok = writeBundle(folder + "/every-kind.json", all) && ok;
  ok = writeBundle(folder + "/uncarried-words.json", {blank, huge}) && ok;
  ok = writeMerged(folder + "/merged.json", all[0], all[2]) && ok;
  return ok ? 0 : 1;
}
