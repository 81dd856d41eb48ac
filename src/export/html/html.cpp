// The page for people: the counts of the whole file, its problems, and each
// client's assessments with a chart of the score over time. The reports are
// grouped by client, so the page is written at the end, from a few numbers
// kept per report rather than the reports themselves. The page's parts are
// in the units beside this one: its writer (page_writer.h) and text
// helpers (page_text.h), its model of the clients' histories (history.h),
// its charts (chart.h) and its sections (sections.h), which also hold the
// page's Content-Security-Policy.
#include "export/html/html.h"

#include <memory>
#include <ostream>
#include <string>

#include "export/base/calendar.h"
#include "export/base/format.h"
#include "export/html/history.h"
#include "export/html/page_writer.h"
#include "export/html/sections.h"

namespace voruvezirud {
namespace {

class HtmlFormat : public ExportFormat {
 public:
  explicit HtmlFormat(const StreamOutput& output)
      : ExportFormat(output.notices),
        page_(output.out),
        history_(output.page) {}

  void add(const ReadReport& report) override { take(report, nullptr); }

  // The corrected words count, as for every format; the client's section
  // shows what was typed and the lines that mend it.
  void addCorrected(const ReadReport& report,
                    const Amendments& amendments) override {
    take(report, &amendments);
    history_.mend(report, amendments);
  }

  // In no count, but struck through on its record's section.
  void voided(const ReadReport& report, const Amendments& amendments) override {
    history_.addVoided(report, amendments);
  }

  void distinctClients(
      const std::vector<std::pair<std::string, std::string>>& pairs) override {
    history_.setDistinct(pairs);
  }

  void problem(const SourcePlace& place, const std::string& sentence) override {
    addProblem(place, sentence);
    problems_ << "</td></tr>\n";
  }

  // Damage names its client where its first line is whole, and stray bytes
  // as what they are, so that a clinician knows whose report to look for.
  void damaged(const Damage& damage) override {
    addProblem(damage.place, damage.what);
    if (damage.stray) {
      problems_ << "no report: stray bytes";
    } else if (damage.lastName.empty() && damage.firstName.empty()) {
      problems_ << "not known: its first line is damaged";
    } else {
      problems_.escaped(damage.lastName) << ", ";
      problems_.escaped(damage.firstName);
      if (damage.dateOfBirth.empty()) {
        problems_ << ", birth date not given";
      } else {
        problems_ << ", born ";
        problems_.escaped(damage.dateOfBirth);
      }
    }
    problems_ << "</td></tr>\n";
  }

  void finish(const ExportSummary& summary) override {
    history_.finish();
    writePage(page_, history_, summary, problems_);
  }

 private:
  // Each implausible date is named as the report comes, with its place.
  void take(const ReadReport& report, const Amendments* amendments) {
    const Assessment& a = history_.add(report, amendments);
    if (a.doubts == 0 && a.birthDoubts == 0) return;
    for (const std::string& phrase :
         doubtPhrases(a, report.record.todaysDate, report.record.dateOfBirth,
                      history_.settings().date)) {
      warned(report, phrase);
    }
  }

  // A problem's row up to its client's cell.
  void addProblem(const SourcePlace& place, const std::string& sentence) {
    problems_ << "<tr><td class=\"n\">";
    problems_.number(place.line) << "</td><td class=\"n\">";
    problems_.number(place.offset) << "</td><td>";
    problems_.escaped(sentence) << "</td><td>";
  }

  Page page_;
  History history_;
  // The problems' table rows, ready to write.
  Markup problems_;
};

}  // namespace

std::unique_ptr<ExportFormat> makeHtmlFormat(const StreamOutput& output) {
  return std::make_unique<HtmlFormat>(output);
}

}  // namespace voruvezirud
