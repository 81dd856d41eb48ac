// Reads reports back from a report file, by the same layout and fixed texts
// that write them.
#ifndef VORUVEZIRUD_REPORT_READER_H_
#define VORUVEZIRUD_REPORT_READER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "assessment_record.h"
#include "scoring.h"

namespace voruvezirud {

// One report as the file holds it.
struct ReadReport {
  // 1 for the first report in the file.
  std::uint64_t number = 0;
  // Where the report starts: line 1 is the file's first line, offset 0 its
  // first byte.
  std::uint64_t line = 0;
  std::uint64_t offset = 0;
  // The words and answers as typed (words in the exporter's output encoding
  // once it has converted them); yesTally holds the score the report states.
  AssessmentRecord record;
  // The band whose verdict line the report shows.
  const SeverityBand* band = nullptr;
  // True when the report's line ends are CR LF (written on Windows).
  bool crlf = false;
  // A 64-bit FNV-1a hash of the report's bytes as the file holds them: the
  // same report always has the same digest.
  std::uint64_t digest = 0;
  // Every criterion has an answer (none is the no-answer mark).
  bool complete = false;
  // The stated score is the number of 'y' answers, the verdict line is the
  // one for that score, and every word is valid in the input encoding.
  bool consistent = false;
  // Why the report is not consistent, one short sentence each.
  std::vector<std::string> problems;
};

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_REPORT_READER_H_
