// One line per report for a person to read, then the counts.
#include "export/table.h"

#include <initializer_list>
#include <string>

#include "export/base/format.h"
#include "export/base/report_fields.h"
#include "platform/direction.h"
#include "platform/text.h"
#include "report/report_reader.h"

namespace voruvezirud {

namespace {

// A person reads it in the platform's own text files.
constexpr const char* kLineEnd = kTextLineEnd;

// Characters, not bytes, so that names outside ASCII line up too; the
// direction controls show as nothing and take no room.
std::size_t shownWidth(const std::string& text) {
  std::size_t width = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    width += (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80 &&
             directionControlAt(text, at) == DirectionControl::kNone;
  }
  return width;
}

void addPadded(std::string& line, const std::string& text, std::size_t width) {
  line += text;
  for (std::size_t w = shownWidth(text); w < width; ++w) line += ' ';
}

// Typed words as a field shows them, padded to the width: controls named,
// and each word of right-to-left letters or with a direction control
// isolated (taking no room), so that under the bidirectional algorithm it
// can neither carry the columns after it into its own nor reverse the rest
// of the line.
void addTypedPadded(std::string& line,
                    std::initializer_list<const std::string*> words,
                    std::size_t width) {
  std::size_t shownSoFar = 0;
  for (const std::string* word : words) {
    if (shownSoFar > 0) {
      line += ' ';
      ++shownSoFar;
    }
    const std::string shown = directionIsolated(withControlsNamed(*word));
    line += shown;
    shownSoFar += shownWidth(shown);
  }
  for (std::size_t w = shownSoFar; w < width; ++w) line += ' ';
}

std::string rightAligned(const std::string& text, std::size_t width) {
  return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
}

// How far an incomplete interview went, where a severity would stand.
std::string incompleteText(const ReadReport& report) {
  return std::string(kIncompleteSeverity) + ": " +
         std::to_string(answeredCriteria(report.record)) + " of " +
         std::to_string(kCriterionCount) + " answered, " +
         std::to_string(report.record.yesTally) + " yes";
}

class TableFormat : public ExportFormat {
 public:
  explicit TableFormat(const StreamOutput& output)
      : ExportFormat(output.notices), out_(output.out) {
    std::string line;
    addPadded(line, rightAligned("#", 6), 8);
    addPadded(line, "date", 12);
    addPadded(line, "client", 32);
    addPadded(line, "born", 12);
    addPadded(line, "score", 7);
    line += "severity";
    out_ << line << kLineEnd;
  }

  void add(const ReadReport& report) override {
    line_.clear();
    addPadded(line_, rightAligned(std::to_string(report.number), 6), 8);
    const AssessmentRecord& record = report.record;
    addTypedPadded(line_, {&record.todaysDate}, 11);
    line_ += ' ';
    addTypedPadded(line_, {&record.firstName, &record.lastName}, 31);
    line_ += ' ';
    addTypedPadded(line_, {&record.dateOfBirth}, 11);
    line_ += ' ';
    if (report.complete) {
      addPadded(line_, rightAligned(std::to_string(report.record.yesTally), 5),
                7);
      line_ += report.band != nullptr ? report.band->severity : "?";
    } else {
      // A partial count is no score: it stands in words, beside how far the
      // interview went.
      addPadded(line_, rightAligned("-", 5), 7);
      line_ += incompleteText(report);
    }
    if (!report.consistent) line_ += "  (inconsistent)";
    if (corrected_) line_ += "  (corrected)";
    line_ += kLineEnd;
    out_.write(line_.data(), static_cast<std::streamsize>(line_.size()));
  }

  // A corrected report's words are the corrections'; the line says so.
  void addCorrected(const ReadReport& report,
                    const Amendments& amendments) override {
    corrected_ = amendments.mendsWords();
    add(report);
    corrected_ = false;
  }

  void finish(const ExportSummary& summary) override {
    out_ << kLineEnd << "reports:       " << summary.reports << kLineEnd;
    for (std::size_t b = 0; b < kVerdictTable.size(); ++b) {
      std::string line = "  ";
      addPadded(line, kVerdictTable[b].severity, 13);
      out_ << line << summary.perBand[b] << kLineEnd;
    }
    out_ << "incomplete:    " << summary.incomplete << kLineEnd
         << "damaged:       " << summary.damaged << kLineEnd
         << "inconsistent:  " << summary.inconsistent << kLineEnd;
    // Only where the corrections void some report, which no count holds.
    if (summary.voided > 0) {
      out_ << "voided:        " << summary.voided << kLineEnd;
    }
    out_.flush();
  }

 private:
  std::ostream& out_;
  std::string line_;
  bool corrected_ = false;
};

}  // namespace

std::unique_ptr<ExportFormat> makeTableFormat(const StreamOutput& output) {
  return std::make_unique<TableFormat>(output);
}

}  // namespace voruvezirud
