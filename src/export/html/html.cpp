// The page for people: the counts of the whole file, its problems, and each
// client's assessments with a chart of the score over time. The reports are
// grouped by client, so the page is written at the end, from a few numbers
// kept per report rather than the reports themselves.
#include "export/html/html.h"

#include <memory>
#include <ostream>
#include <string>

#include "export/format.h"
#include "export/html/history.h"
#include "export/html/page_text.h"
#include "export/html/sections.h"

namespace voruvezirud {
namespace {

class HtmlFormat : public ExportFormat {
 public:
  explicit HtmlFormat(std::ostream& out) : page_(out) {}

  void add(const ReadReport& report) override { history_.add(report); }

  void problem(const SourcePlace& place, const std::string& sentence) override {
    problems_ += "<tr><td class=\"n\">" + std::to_string(place.line) +
                 "</td><td class=\"n\">" + std::to_string(place.offset) +
                 "</td><td>";
    appendHtmlWord(problems_, sentence);
    problems_ += "</td></tr>\n";
  }

  void finish(const ExportSummary& summary) override {
    history_.sort();
    writePage(page_, history_, summary, problems_);
  }

 private:
  Page page_;
  History history_;
  // The problems' table rows, ready to write.
  std::string problems_;
};

}  // namespace

std::unique_ptr<ExportFormat> makeHtmlFormat(std::ostream& out) {
  return std::make_unique<HtmlFormat>(out);
}

}  // namespace voruvezirud
