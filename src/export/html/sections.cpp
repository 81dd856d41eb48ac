// The page's sections, in their order: the heading with the page's date and
// the number of clients, the file's problems in brief, the caseload, an
// index of last names, the counts, the problems, the incomplete interviews
// and a section per client.
#include "export/html/sections.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "export/html/caseload.h"
#include "export/html/chart.h"
#include "export/html/client_words.h"
#include "export/html/page_css.h"
#include "platform/text.h"
#include "report/scoring.h"

namespace voruvezirud {
namespace {

// The table by months' columns: one per band of the verdict table, then
// the reports without a valid verdict, the incomplete ones, and all.
constexpr std::size_t kBands = std::tuple_size<VerdictTable>::value;
constexpr std::size_t kNoVerdictColumn = kBands;
constexpr std::size_t kIncompleteColumn = kBands + 1;
constexpr std::size_t kAllColumn = kBands + 2;

class Sections {
 public:
  Sections(Page& page, const History& history)
      : page_(page), history_(history) {}

  void write(const ExportSummary& summary, Markup& problems) {
    writeHead(summary);
    writeCaseload(page_, history_);
    writeIndex(page_, history_);
    writeCounts(summary);
    writeProblems(problems);
    writeIncomplete();
    page_ << "<section aria-labelledby=\"clients\">\n"
             "<h2 id=\"clients\">Clients by name</h2>\n";
    if (history_.order().empty()) page_ << "<p>No report, so no client.</p>\n";
    for (std::uint32_t c : history_.order()) {
      writeClient(history_.clients()[c]);
      page_.flush();
    }
    page_ << "</section>\n</main>\n</body>\n</html>\n";
    page_.flush();
  }

 private:
  const PageSettings& settings() const { return history_.settings(); }

  // The span of the plausible assessment dates, and how many are not.
  struct DateSpan {
    std::uint32_t first = 0;  // 0: no plausible date
    std::uint32_t last = 0;
    std::uint64_t doubtful = 0;
    std::uint64_t notDates = 0;
  };

  DateSpan dateSpan() const {
    DateSpan span;
    for (const Assessment& a : history_.assessments()) {
      if (a.doubts != 0) ++span.doubtful;
      if ((a.doubts & kNotADate) != 0) ++span.notDates;
      if (a.doubts != 0) continue;
      if (span.first == 0 || a.date < span.first) span.first = a.date;
      span.last = std::max(span.last, a.date);
    }
    return span;
  }

  // The heading with the page's date and the counts of clients and
  // reports, the span of dates, the problems in brief and the implausible
  // dates.
  void writeHead(const ExportSummary& summary) {
    // The file's name as the system gave it, with any byte that is not
    // UTF-8 named, so that the page stays UTF-8 whatever the name.
    std::string fileName;
    std::size_t badAt = 0;
    utf8Decoder().toUtf8(summary.fileName, fileName, badAt);
    const DateSpan span = dateSpan();
    writeDocumentHead(fileName);
    page_ << "<h1>Assessments in ";
    page_.escaped(fileName) << " on ";
    page_.text(typedForm(settings().date)) << ": ";
    page_.counted(history_.clients().size(), " client", " clients")
        << "</h1>\n<p>";
    page_.counted(summary.reports, " report", " reports");
    if (span.first != 0) {
      page_ << ", assessed from ";
      page_.text(typedForm(span.first)) << " to ";
      page_.text(typedForm(span.last));
      page_.either(span.doubtful == 0, "", " (the plausible dates)")
          << ".</p>\n";
    } else {
      page_ << "; no report has a plausible assessment date up to the "
               "page's date.</p>\n";
    }
    writeDamageSummary(summary);
    writeImplausibleSummary(span);
  }

  // The document up to the page's heading: its policy, its title, its style
  // with the page's date at the foot of every sheet, and the skip link.
  void writeDocumentHead(const std::string& fileName) {
    page_ << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n"
             "<meta charset=\"utf-8\">\n"
             "<meta http-equiv=\"Content-Security-Policy\" content=\""
          << kHtmlPolicy
          << "\">\n"
             "<meta name=\"viewport\" content=\"width=device-width, "
             "initial-scale=1\">\n<title>Assessments in ";
    page_.isolated(fileName)
        << "</title>\n<style>\n"
        << kPageStyle << "@page{@bottom-left{content:\"Assessments on ";
    page_.text(typedForm(settings().date))
        << "\";font-size:8pt}}\n"
           "</style>\n</head>\n<body>\n"
           "<a class=\"skip\" href=\"#caseload\">Skip to "
           "the caseload</a>\n<main>\n";
  }

  // How many assessments have an implausible date, and how many of those
  // are no calendar date, where any have.
  void writeImplausibleSummary(const DateSpan& span) {
    if (span.doubtful == 0) return;
    page_ << "<p><strong>";
    page_.counted(span.doubtful, " assessment has", " assessments have")
        << " an implausible date";
    if (span.notDates > 0) {
      page_ << " (";
      page_.counted(span.notDates, " is", " are") << " not a calendar date)";
    }
    page_ << ": each is shown on its client's line, flagged, but left out "
             "of the course and the span above.</strong></p>\n";
  }

  // The problems' counts at the top, where they cannot be missed; the
  // incomplete interviews too, which a count of damage must not hide.
  void writeDamageSummary(const ExportSummary& summary) {
    if (summary.damaged == 0 && summary.inconsistent == 0) {
      page_.either(summary.incomplete == 0,
                   "<p>No report is damaged, inconsistent or "
                   "incomplete.</p>\n",
                   "<p>No report is damaged or inconsistent.</p>\n");
    } else {
      // Stray bytes apart: they are no one's report.
      const std::uint64_t reports = summary.damaged - summary.stray;
      page_ << "<p><strong>";
      page_.counted(reports, " damaged report", " damaged reports");
      if (summary.stray > 0) {
        page_ << ", ";
        page_.counted(summary.stray, " stretch", " stretches")
            << " of bytes that belong to no report";
      }
      page_ << " and ";
      page_.counted(summary.inconsistent, " inconsistent report",
                    " inconsistent reports")
          << ": see <a href=\"#problems\">Damaged and inconsistent "
             "reports</a>.</strong></p>\n";
    }
    if (summary.incomplete == 0) return;
    page_ << "<p><strong>";
    page_.counted(summary.incomplete,
                  " incomplete report: its interview ended before every "
                  "criterion was answered, so it has no severity",
                  " incomplete reports: their interviews ended before every "
                  "criterion was answered, so they have no severity")
        << ". See <a href=\"#incomplete\">Incomplete "
           "interviews</a>.</strong></p>\n";
  }

  void writeCounts(const ExportSummary& summary) {
    // Reports without a valid verdict line and incomplete ones have a row
    // each, so that the rows add up to the reports; the clients by their
    // latest assessment beside them.
    std::uint64_t counted = summary.incomplete;
    for (std::uint64_t count : summary.perBand) counted += count;
    const std::uint64_t noVerdict =
        summary.reports > counted ? summary.reports - counted : 0;
    std::array<std::uint64_t, kBands + 2> clients{};
    for (const Client& client : history_.clients()) {
      const Assessment& a = history_.assessments()[client.course.latest];
      ++clients[!complete(a)  ? kBands + 1
                : a.band >= 0 ? static_cast<std::size_t>(a.band)
                              : kBands];
    }
    page_ << "<section aria-labelledby=\"severity\">\n"
             "<h2 id=\"severity\">Reports per severity</h2>\n"
             "<div class=\"pair\">\n<table>\n"
             "<caption>Reports per severity, and clients by their latest "
             "assessment</caption>\n"
             "<tr><th scope=\"col\">Severity</th>"
             "<th scope=\"col\" class=\"n\">Reports</th>"
             "<th scope=\"col\" class=\"n\">Clients</th></tr>\n";
    for (std::size_t b = 0; b < kVerdictTable.size(); ++b) {
      page_ << "<tr><td>";
      page_.text(kVerdictTable[b].severity) << "</td><td class=\"n\">";
      page_.count(summary.perBand[b]) << "</td><td class=\"n\">";
      page_.count(clients[b]) << "</td></tr>\n";
    }
    page_ << "<tr><td>" << kNoVerdict << "</td><td class=\"n\">";
    page_.count(noVerdict) << "</td><td class=\"n\">";
    page_.count(clients[kBands])
        << "</td></tr>\n<tr><td>" << kIncompleteRow << "</td><td class=\"n\">";
    page_.count(summary.incomplete) << "</td><td class=\"n\">";
    page_.count(clients[kBands + 1])
        << "</td></tr>\n<tr><th scope=\"row\">all</th><td class=\"n\">";
    page_.count(summary.reports) << "</td><td class=\"n\">";
    page_.count(history_.clients().size())
        << "</td></tr>\n</table>\n<figure>\n";
    writeSeverityBars(page_, summary, noVerdict);
    page_ << "<figcaption>The reports of the table per "
             "severity.</figcaption>\n</figure>\n</div>\n";
    writeMonths();
    page_ << "</section>\n";
  }

  // A month's counts of reports, per column of the table by months.
  using MonthRow = std::array<std::uint64_t, kBands + 3>;

  // The reports that the table by months counts in "all" alone, per
  // column apart: the rows that hold them, as "March 2026 2, ...", and
  // their total.
  struct Apart {
    std::array<Markup, 2> rows;
    std::array<std::uint64_t, 2> counts{};
  };

  // Each month's counts, and those of the implausible dates apart.
  void countMonths(std::map<std::uint32_t, MonthRow>& months,
                   MonthRow& undated) const {
    for (const Assessment& a : history_.assessments()) {
      MonthRow& row = a.doubts != 0 ? undated : months[firstOfMonth(a.date)];
      ++row[!complete(a)  ? kIncompleteColumn
            : a.band >= 0 ? static_cast<std::size_t>(a.band)
                          : kNoVerdictColumn];
      ++row[kAllColumn];
    }
  }

  // A month's row: its counts per severity and in all, its reports apart
  // noted in `apart`.
  void writeMonthRow(const std::string& label, const MonthRow& row,
                     Apart& apart) {
    page_ << "<tr><th scope=\"row\">";
    page_.text(label) << "</th>";
    for (std::size_t k = 0; k < row.size(); ++k) {
      if (k < kBands || k == kAllColumn) {
        page_ << "<td class=\"n\">";
        page_.count(row[k]) << "</td>";
      }
    }
    page_ << "</tr>\n";
    for (std::size_t k = 0; k < apart.rows.size(); ++k) {
      const std::uint64_t count = row[kNoVerdictColumn + k];
      if (count == 0) continue;
      apart.rows[k].either(apart.rows[k].empty(), "", ", ").text(label) << " ";
      apart.rows[k].count(count);
      apart.counts[k] += count;
    }
  }

  // A row per month of assessment, and one for dates that are not dates.
  // The reports without a valid verdict and the incomplete ones count only
  // in "all", and a sentence says which rows hold them: columns of their own
  // would not fit a narrow window.
  void writeMonths() {
    std::map<std::uint32_t, MonthRow> months;
    MonthRow undated{};
    countMonths(months, undated);
    page_ << "<div class=\"wide\" tabindex=\"0\" role=\"region\" "
             "aria-labelledby=\"months\">\n<table>\n<caption id=\"months\">"
             "Reports per month of assessment and severity</caption>\n"
             "<tr><th scope=\"col\">Month</th>";
    for (const SeverityBand& band : kVerdictTable) {
      page_ << "<th scope=\"col\" class=\"n\">";
      page_.text(band.severity) << "</th>";
    }
    page_ << "<th scope=\"col\" class=\"n\">all</th></tr>\n";
    Apart apart;
    for (const auto& [month, row] : months) {
      writeMonthRow(monthForm(month), row, apart);
    }
    if (undated[kAllColumn] > 0) {
      writeMonthRow("implausible date", undated, apart);
    }
    page_ << "</table>\n</div>\n";
    constexpr Literal kApartWords[2][2] = {
        {" report without a valid verdict", " reports without a valid verdict"},
        {" incomplete report", " incomplete reports"}};
    for (std::size_t k = 0; k < apart.rows.size(); ++k) {
      if (apart.counts[k] == 0) continue;
      page_ << "<p>Besides the severities, \"all\" counts the ";
      page_.counted(apart.counts[k], kApartWords[k][0], kApartWords[k][1])
          << ": " << apart.rows[k] << ".</p>\n";
    }
  }

  void writeProblems(Markup& problems) {
    page_ << "<section aria-labelledby=\"problems\">\n"
             "<h2 id=\"problems\">Damaged and inconsistent reports</h2>\n";
    if (problems.empty()) {
      page_ << "<p>None: every report is whole and consistent.</p>\n";
    } else {
      page_ << "<table>\n<caption>Where each problem is in the report "
               "file</caption>\n<thead><tr><th scope=\"col\" "
               "class=\"n\">Line</th><th scope=\"col\" class=\"n\">Byte</th>"
               "<th scope=\"col\">Problem</th><th scope=\"col\">Client</th>"
               "</tr></thead>\n"
            << problems << "</table>\n";
      problems.clear();
    }
    page_ << "</section>\n";
    page_.flush();
  }

  // Each incomplete interview in the file's order, with what it has and a
  // link to its client, so that none passes unseen for an assessment.
  void writeIncomplete() {
    page_ << "<section aria-labelledby=\"incomplete\">\n"
             "<h2 id=\"incomplete\">Incomplete interviews</h2>\n";
    bool any = false;
    for (const Assessment& a : history_.assessments()) {
      if (complete(a)) continue;
      if (!any) {
        page_ << "<p>The input of these interviews ended before every "
                 "criterion was answered. Their counts of 'y' answers are "
                 "partial, not scores: they are counted in no severity and "
                 "left out of each client's chart and change.</p>\n<table>\n"
                 "<caption>Incomplete interviews in the file's order</caption>"
                 "\n<thead><tr><th scope=\"col\" class=\"n\">Report</th>"
                 "<th scope=\"col\">Date</th><th scope=\"col\">Client</th>"
                 "<th scope=\"col\">Answered</th>"
                 "<th scope=\"col\">Yes to</th></tr></thead>\n";
        any = true;
      }
      const Client& client = history_.clients()[a.client];
      page_ << "<tr><td class=\"n\">";
      page_.number(a.number) << "</td><td>";
      writeDate(page_, history_, a);
      page_ << "</td><td><a href=\"#";
      page_.text(client.anchor) << "\">";
      writeLinkName(page_, client);
      page_ << "</a></td><td>";
      page_.number(a.answered) << " of ";
      page_.number(kCriterionCount) << "</td><td>";
      page_.text(yesList(a)) << "</td></tr>\n";
    }
    page_.either(any, "</table>\n",
                 "<p>None: every interview was answered to the end.</p>\n")
        << "</section>\n";
    page_.flush();
  }

  // The criteria answered 'y', as "1, 4, 11"; an interview that ended
  // before its first answer has none to list.
  static std::string yesList(const Assessment& a) {
    std::string yes;
    for (std::size_t c = 0; c < kCriterionCount; ++c) {
      if ((a.yes >> c & 1u) == 0) continue;
      if (!yes.empty()) yes += ", ";
      yes += std::to_string(c + 1);
    }
    if (!yes.empty()) return yes;
    return a.answered == 0 ? "no answer" : "none";
  }

  // The eleven answers as typed, criterion 1 first, in groups that may
  // wrap: "y n y n n n y n n n n".
  void writeAnswers(const Assessment& a) {
    for (std::size_t c = 0; c < kCriterionCount; ++c) {
      if (c > 0) page_ << " ";
      page_.text(std::string_view(&a.answers[c], 1));
    }
  }

  void writeClient(const Client& client) {
    const std::string& id = client.anchor;
    // No landmark: clients with the same name and birth date would make
    // two landmarks of one name.
    page_ << "<section class=\"client\" id=\"";
    page_.text(id) << "\">\n<h3 id=\"";
    page_.text(id) << "-name\">";
    writeName(page_, client);
    page_ << "</h3>\n<p class=\"born\">";
    writeBorn(page_, client);
    if (client.course.flags != 0) {
      page_ << " <span class=\"flag\">Flags: ";
      writeFlags(page_, client.course);
      page_ << ".</span>";
    }
    page_ << "</p>\n";
    writeDuplicates(client);
    writeNamesakes(client);
    writeRemission(client.course);
    page_ << "<div class=\"pair\">\n";
    writeAssessments(client);
    // The chart and the change hold the course's scores only; the caption
    // names the dated incomplete ones that it leaves out.
    std::vector<const Assessment*> scored;
    for (std::uint32_t k : client.course.scored) {
      scored.push_back(&history_.assessments()[k]);
    }
    std::vector<const Assessment*> leftOut;
    std::vector<const Assessment*> implausible;
    for (std::uint32_t k : client.assessments) {
      const Assessment& a = history_.assessments()[k];
      if (a.doubts != 0) {
        implausible.push_back(&a);
      } else if (!complete(a)) {
        leftOut.push_back(&a);
      }
    }
    if (scored.size() >= 2) {
      writeCourseChart(page_, history_, client, scored, leftOut, implausible);
    }
    page_ << "</div>\n";
    if (scored.size() >= 2) writeChange(scored);
    // The back link returns to the client's row; the print link makes the
    // section the target that the print style prints alone.
    page_ << "<p class=\"back\"><a href=\"#";
    page_.text(id) << "-row\">Back to the caseload</a> <a href=\"#";
    page_.text(id) << "-print\" id=\"";
    page_.text(id)
        << "-print\" class=\"print-one\">Print this client alone</a> "
           "(follow the link, then print)</p>\n</section>\n";
  }

  // The clients with the same names and another birth date, each linked:
  // not flagged as one person, but pointed out, so that a report is not
  // read as another's.
  void writeNamesakes(const Client& client) {
    if ((client.course.flags & kSameName) == 0) return;
    page_ << "<p class=\"namesakes\">Same name, other birth date: ";
    bool first = true;
    for (std::uint32_t c :
         history_.namesakes()[static_cast<std::size_t>(client.namesakes)]) {
      const Client& other = history_.clients()[c];
      if (&other == &client ||
          (client.duplicates >= 0 && other.duplicates == client.duplicates)) {
        continue;
      }
      page_.either(first, "", "; ") << "<a href=\"#";
      page_.text(other.anchor) << "\">";
      writeLinkName(page_, other);
      page_ << "</a>";
      first = false;
    }
    page_ << ".</p>\n";
  }

  // What the recorded assessments show of remission, in DSM-5's words,
  // with the codes of the disorder's severity before it; no more than the
  // record shows.
  void writeRemission(const Course& course) {
    if (course.remission == Remission::kNone) return;
    const Assessment& full = history_.assessments()[course.fullCriteria];
    const Assessment& from = history_.assessments()[course.remissionFrom];
    const Assessment& to = history_.assessments()[course.remissionTo];
    page_ << "<p class=\"remission\">The recorded course shows a disorder ";
    page_.text(remissionWords(course.remission)) << ": ";
    page_.number(criteriaMet(full)) << " criteria were met on ";
    page_.text(typedForm(full.date)) << ", and every complete assessment from ";
    page_.text(typedForm(from.date)) << " to ";
    page_.text(typedForm(to.date))
        << " met no criterion but craving: alcohol use disorder, ";
    page_.text(remissionCodes(course.remissionBand, course.remission))
        << ". The record does not show the days between assessments.</p>\n";
  }

  // The other clients that may be the same person, each linked: flagged,
  // never merged, since only a person can tell.
  void writeDuplicates(const Client& client) {
    if (client.duplicates < 0) return;
    page_ << "<p class=\"duplicates\">Possibly the same person as ";
    bool first = true;
    for (std::uint32_t c :
         history_.duplicates()[static_cast<std::size_t>(client.duplicates)]) {
      const Client& other = history_.clients()[c];
      if (&other == &client) continue;
      page_.either(first, "", "; ") << "<a href=\"#";
      page_.text(other.anchor) << "\">";
      writeLinkName(page_, other);
      page_ << "</a>";
      first = false;
    }
    page_ << ". The names differ only in case, diacritics, punctuation, "
             "spaces or characters that show as nothing, and the birth date "
             "is the same or has its day and month swapped.</p>\n";
  }

  // "7 (severe)", or "99 (mild, an inconsistent report)".
  static std::string scoreWords(const Assessment& a) {
    return std::to_string(a.score) + " (" + severityOf(a) +
           (a.consistent ? ")" : ", an inconsistent report)");
  }

  // How many of the dated assessments share the date of the one at k.
  static std::size_t sameDay(const std::vector<const Assessment*>& dated,
                             std::size_t k) {
    return static_cast<std::size_t>(std::count_if(
        dated.begin(), dated.end(),
        [&](const Assessment* a) { return a->date == dated[k]->date; }));
  }

  // The course in words: from the first scored assessment to the last,
  // saying when either shares its day with others, whose order is the
  // file's; and for three or more, the lowest and highest and the last
  // change, so that 11, 0, 11, 0 does not read as a plain fall.
  void writeChange(const std::vector<const Assessment*>& dated) {
    const Assessment& from = *dated.front();
    const Assessment& to = *dated.back();
    page_ << "<p class=\"change\">";
    if (from.date == to.date) {
      page_ << "All ";
      page_.count(dated.size()) << " dated assessments were on ";
      page_.text(typedForm(from.date))
          << "; in the file's order the score went from ";
      page_.text(scoreWords(from)) << " to ";
      page_.text(scoreWords(to)) << ".</p>\n";
      return;
    }
    const std::size_t first = sameDay(dated, 0);
    const std::size_t last = sameDay(dated, dated.size() - 1);
    page_ << "The score went from ";
    page_.text(scoreWords(from)) << " on ";
    page_.text(typedForm(from.date));
    if (first > 1) {
      page_ << " (the first of ";
      page_.count(first) << " that day in the file's order)";
    }
    page_ << " to ";
    page_.text(scoreWords(to)) << " on ";
    page_.text(typedForm(to.date));
    if (last > 1) {
      page_ << " (the last of ";
      page_.count(last) << " that day in the file's order)";
    }
    page_ << ".";
    if (dated.size() >= 3) {
      // The latest of each extreme, the one a reader looks for.
      const Assessment* lowest = dated.front();
      const Assessment* highest = dated.front();
      for (const Assessment* a : dated) {
        if (a->score <= lowest->score) lowest = a;
        if (a->score >= highest->score) highest = a;
      }
      const Assessment& previous = *dated[dated.size() - 2];
      page_ << " Lowest ";
      page_.text(scoreWords(*lowest)) << ", last on ";
      page_.text(typedForm(lowest->date)) << "; highest ";
      page_.text(scoreWords(*highest)) << ", last on ";
      page_.text(typedForm(highest->date)) << ". The last change: from ";
      page_.text(scoreWords(previous)) << " on ";
      page_.text(typedForm(previous.date)) << " to ";
      page_.text(scoreWords(to)) << ".";
    }
    page_ << "</p>\n";
  }

  // Every assessment of the client, with its eleven answers, as a table
  // of ARIA roles that the style lays out as a table; a header that print
  // repeats on every sheet, with the client's name and birth date. Not an
  // HTML table: the tagged PDF of the caseload alone took every hidden
  // HTML table of the client sections into its structure (5,000 of them
  // cost 0.6 GB and half a minute), and ARIA tables cost it nothing. The
  // table's name is in its own attribute: named by the caption's id, the
  // 5,000 hidden tables added 9 s and 0.1 GB to that print. The caption
  // shown is hidden from the accessibility tree, where a table holds rows
  // alone and the name says the same.
  void writeAssessments(const Client& client) {
    page_ << "<div class=\"history\" role=\"table\" aria-label=\"Assessments "
             "of ";
    writeIsolatedName(page_, client);
    page_ << "\">\n<div class=\"caption\" aria-hidden=\"true\">Assessments of ";
    writeName(page_, client);
    page_ << "</div>\n<div class=\"thead\" role=\"rowgroup\"><div "
             "class=\"tr\" role=\"row\">"
             "<span role=\"columnheader\">Date</span>"
             "<span role=\"columnheader\">Score</span>"
             "<span role=\"columnheader\">Severity</span>"
             "<span role=\"columnheader\">Answers 1&#8211;11</span>"
             "<span role=\"columnheader\">Report</span></div>\n"
             "<div class=\"tr who\" role=\"row\"><span "
             "role=\"columnheader\">";
    writeName(page_, client);
    page_ << ". ";
    writeBorn(page_, client);
    page_ << "</span></div></div>\n<div class=\"tbody\" role=\"rowgroup\">\n";
    for (std::uint32_t k : client.assessments) {
      const Assessment& a = history_.assessments()[k];
      page_ << "<div class=\"tr\" role=\"row\"><span role=\"cell\">";
      writeDate(page_, history_, a);
      for (const std::string& phrase :
           doubtPhrases(a, a.date == 0 ? history_.undatedText(a) : "",
                        bornOf(client.identity), settings().date)) {
        page_ << " (implausible: ";
        page_.escaped(phrase) << ")";
      }
      page_ << "</span><span role=\"cell\">";
      page_.number(a.score);
      if (complete(a)) {
        page_ << "</span><span role=\"cell\">";
        page_.text(severityOf(a));
      } else {
        page_ << " (partial count)</span><span role=\"cell\">incomplete: ";
        page_.number(a.answered) << " of ";
        page_.number(kCriterionCount) << " answered";
      }
      page_.either(a.consistent, "", " (inconsistent)")
          << "</span><span role=\"cell\" class=\"answers\">";
      writeAnswers(a);
      page_ << "</span><span role=\"cell\">";
      page_.number(a.number) << "</span></div>\n";
    }
    page_ << "</div></div>\n";
  }

  Page& page_;
  const History& history_;
};

}  // namespace

void writePage(Page& page, const History& history, const ExportSummary& summary,
               Markup& problems) {
  Sections(page, history).write(summary, problems);
}

}  // namespace voruvezirud
