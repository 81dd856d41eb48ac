#include "reader_check.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "report/report.h"
#include "report/report_reader.h"

namespace voruvezirud {
namespace {

// Gives the input in reads of a few bytes, or as much as is asked for.
class PieceSource : public ByteSource {
 public:
  PieceSource(std::string_view bytes, bool small)
      : bytes_(bytes), small_(small) {}
  std::size_t read(char* data, std::size_t size) override {
    std::size_t n = std::min(size, bytes_.size() - position_);
    // Mostly a few bytes, now and then a larger read, so that a long
    // input still takes a moment.
    if (small_)
      n = std::min<std::size_t>(n, reads_++ % 8 == 7 ? 65536 : reads_ % 8);
    std::copy_n(bytes_.data() + position_, n, data);
    position_ += n;
    return n;
  }

 private:
  std::string_view bytes_;
  bool small_;
  std::size_t position_ = 0;
  std::size_t reads_ = 0;
};

// The bytes the reader last took for a report's digest.
std::string& digested() {
  static std::string bytes;
  return bytes;
}

// Keeps the bytes, and makes a digest of them that depends on each one.
ReportDigest keepBytes(std::string_view bytes) {
  digested().assign(bytes.data(), bytes.size());
  ReportDigest digest{};
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    digest[i % digest.size()] =
        static_cast<unsigned char>(digest[i % digest.size()] * 31 + bytes[i]);
  }
  return digest;
}

// Checks each thing the reader tells as it comes, and notes it down.
class Checker : public ReportSink {
 public:
  // The first thing found wrong, with its offset.
  std::string wrong;

  explicit Checker(std::string_view input) : input_(input) {
    for (std::size_t i = 0; i < input.size(); ++i) {
      if (input[i] == '\n') lineFeeds_.push_back(i);
    }
  }

  // The input from the report's start as its digest takes it: a report
  // written on Windows with its CR LF read as LF, so that a copy with other
  // line ends keeps its identifiers.
  std::string asDigested(const ReadReport& report) const {
    const std::string_view rest = input_.substr(report.place.offset);
    if (!report.crlf) return std::string(rest.substr(0, digested().size()));
    return withLfLineEnds(rest.substr(0, 2 * digested().size() + 2));
  }

  void report(const ReadReport& report) override {
    checkPlace(report.place);
    if (report.place.offset < last_)
      fail("a report before what came last", report.place.offset);
    const std::string& bytes = digested();
    if (asDigested(report).compare(0, bytes.size(), bytes) != 0 ||
        asDigested(report).size() < bytes.size()) {
      fail("a report's bytes are not the input's", report.place.offset);
    }
    if (bytes.size() > kMaxReportBytes + std::uint64_t{64} * 1024) {
      fail("a report far longer than the limit", report.place.offset);
    }
    if (bytes.compare(0, std::string_view(kReportLayout[0].text).size(),
                      kReportLayout[0].text) != 0) {
      fail("a report that does not start with the start text",
           report.place.offset);
    }
    for (const Problem& problem : report.problems) {
      const SourcePlace& place = problem.place;
      if (place.offset < report.place.offset ||
          place.offset > report.place.offset + bytes.size()) {
        fail("a problem outside its report", place.offset);
      }
      checkPlace(place);
    }
    last_ = report.place.offset + bytes.size();
    told_ += "R" + std::to_string(report.place.offset) + ":" +
             std::to_string(bytes.size()) + ";";
  }

  void damage(const Damage& damage) override {
    checkPlace(damage.place);
    told_ +=
        "D" + std::to_string(damage.place.offset) + ":" + damage.what + ";";
  }

  const std::string& told() const { return told_; }

 private:
  // The line must be the one the input's line feeds make it.
  void checkPlace(const SourcePlace& place) {
    if (place.offset > input_.size())
      fail("a place past the input", place.offset);
    const auto before =
        std::lower_bound(lineFeeds_.begin(), lineFeeds_.end(), place.offset);
    if (place.line !=
        static_cast<std::uint64_t>(before - lineFeeds_.begin()) + 1) {
      fail("a wrong line number", place.offset);
    }
  }

  void fail(const char* what, std::uint64_t offset) {
    if (wrong.empty())
      wrong = std::string(what) + " at offset " + std::to_string(offset);
  }

  std::string_view input_;
  std::vector<std::size_t> lineFeeds_;
  std::uint64_t last_ = 0;
  std::string told_;
};

// What the reader tells, and what it got wrong.
std::string readAll(std::string_view input, bool small, std::string& wrong) {
  PieceSource source(input, small);
  Checker checker(input);
  readReports(source, utf8Decoder(), checker, keepBytes);
  if (wrong.empty()) wrong = checker.wrong;
  return checker.told();
}

}  // namespace

std::string checkReading(std::string_view input) {
  std::string wrong;
  if (readAll(input, false, wrong) != readAll(input, true, wrong) &&
      wrong.empty()) {
    wrong = "reads of a few bytes tell otherwise than whole reads";
  }
  return wrong;
}

}  // namespace voruvezirud
