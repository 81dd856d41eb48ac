// Reads reports back from a report file, by the same layout and fixed texts
// that write them.
#ifndef VORUVEZIRUD_REPORT_REPORT_READER_H_
#define VORUVEZIRUD_REPORT_REPORT_READER_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text.h"
#include "report/assessment_record.h"
#include "report/input_window.h"
#include "report/scoring.h"

namespace voruvezirud {

// A report's SHA-256 digest.
using ReportDigest = std::array<unsigned char, 32>;

// What computes a report's digest from its bytes; the exporter passes
// SHA-256, so that the reader's library, which its fuzz target also uses,
// needs no cryptography library.
using DigestFunction = ReportDigest (*)(std::string_view bytes);

// One thing that makes a report inconsistent.
struct Problem {
  // One short sentence ("it states the score 5 but has 3 'y' answers").
  std::string sentence;
  // Where in the report it is.
  SourcePlace place;
};

// One report as the file holds it.
struct ReadReport {
  // 1 for the first report in the file.
  std::uint64_t number = 0;
  // Where the report starts, and the offset just past its last byte.
  SourcePlace place;
  std::uint64_t end = 0;
  // The words and answers as typed (words in the exporter's output encoding
  // once it has converted them); yesTally holds the score the report states.
  AssessmentRecord record;
  // The band whose verdict line the report shows.
  const SeverityBand* band = nullptr;
  // True when the report's line ends are CR LF (written on Windows).
  bool crlf = false;
  // The digest of the report's bytes with each CR LF taken as LF (all zero
  // when the reader was given no digest function): the same report always
  // has the same digest, whichever line ends its copy of the file has.
  ReportDigest digest{};
  // Who the client is: the first name, last name and date of birth as the
  // file holds them, before any conversion, each as a netstring ("4:Anna,"
  // ...), so that no two different clients give the same bytes, whatever
  // the encoding, and a byte that is not valid in it stays itself.
  std::string clientIdentity;
  // Every criterion has an answer (none is the no-answer mark), as
  // answeredAll() tells: what every format takes for a complete interview.
  bool complete = false;
  // The stated score is the number of 'y' answers, the verdict line is the
  // one for that score, and every word is valid in the input encoding.
  bool consistent = false;
  // Why the report is not consistent, in the order they stand in it.
  std::vector<Problem> problems;
  // Each answer character converted like the words (record.answers keeps
  // the bytes): one byte of a single-byte code page may take two in UTF-8.
  std::array<std::string, kCriterionCount> answerTexts;
};

// Something that stopped matching the report's texts, or bytes outside every
// report, as one short sentence ("report 2 is damaged: expected ...").
struct Damage {
  // Where the damage was found, and the offset where the damaged report or
  // the stray bytes begin.
  SourcePlace place;
  std::uint64_t from = 0;
  std::string what;
  // Bytes that belong to no report, rather than a report that broke off.
  bool stray = false;
  // Whose report it is, where its first line is whole up to the birth date:
  // the names and birth date converted as a whole report's are; else empty.
  std::string firstName;
  std::string lastName;
  std::string dateOfBirth;
};

// A byte source over a stream, for tests and for streams the exporter
// already has.
class StreamSource : public ByteSource {
 public:
  explicit StreamSource(std::istream& in) : in_(in) {}
  std::size_t read(char* data, std::size_t size) override;

 private:
  std::istream& in_;
};

// Gets what the reader finds, in file order.
class ReportSink {
 public:
  virtual ~ReportSink() = default;
  // Each whole report, consistent or not.
  virtual void report(const ReadReport& report) = 0;
  // Each damaged report and each stretch of bytes outside every report.
  virtual void damage(const Damage& damage) = 0;
};

// The most bytes one report may take from its start to the end of its last
// word (the answers and fixed texts after it add a bounded few): a longer
// one is named as too long and not exported, so that a damaged stretch (a
// power loss may leave megabytes of NUL bytes after a report's start) never
// holds more than this in memory, nor its copies in every format.
constexpr std::uint64_t kMaxReportBytes = std::uint64_t{1024} * 1024;

// Reads the whole input and hands every report and damage to the sink. It
// keeps only the report at hand in memory, so memory does not grow with the
// input. Each report's digest is digest(its bytes, each CR LF taken as LF);
// without a digest function it stays zero, for the formats that show none.
void readReports(ByteSource& source, const WordDecoder& decoder,
                 ReportSink& sink, DigestFunction digest = nullptr);

// The bytes with each CR LF as LF: a report as its digest sees it.
std::string withLfLineEnds(std::string_view bytes);

// A client's first name, last name and date of birth, each as a netstring
// ("4:Anna," ...): the report's clientIdentity, made before the words are
// converted.
std::string clientIdentityOf(const AssessmentRecord& record);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_REPORT_REPORT_READER_H_
