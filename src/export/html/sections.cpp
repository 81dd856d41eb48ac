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
#include "platform/text.h"
#include "report/scoring.h"

namespace voruvezirud {
namespace {

// Typed words break anywhere, so that no name can widen the page; the
// page's own words break only where they must. Client sections off screen
// are neither laid out nor painted until they come near (content-
// visibility), so that a page of thousands of clients opens quickly. Wide
// tables scroll in their own box in a narrow window. In print, a client's
// section starts a new sheet when it does not fit the rest of one, and its
// table's header, with the client's name and birth date, repeats on every
// sheet it spans; the chart prints 12 cm wide. Followed to a client's print
// link (its :target), the print holds that client's section alone, with no
// script. A word's stacked combining marks are clipped to its own lines.
// The caseload is a line of text per client; on a screen 75rem wide or
// more it keeps its spaces in a font of fixed widths, with the name and the
// flags in boxes of fixed widths, so that its values line up in columns
// under a heading line that screen readers skip (each value is named in
// the line); elsewhere, and in print, it wraps as a sentence. Its lines
// are laid out only near the window, as the client sections are. The histories
// are ARIA tables that the style lays out as tables; in print their layout is
// fixed by the column headings, so that the row under them with the client's
// name runs across the table.
constexpr char kStyle[] =
    "body{font-family:\"DejaVu Sans\",\"Segoe UI\",Arial,sans-serif;"
    "color:#1b1b1b;background:#fff;max-width:75rem;margin:0 auto;"
    "padding:1rem;line-height:1.4;overflow-wrap:break-word}\n"
    "h1{font-size:1.5rem}h2{margin-top:2rem}bdi{overflow-wrap:anywhere}"
    ".marks{clip-path:inset(-.2em -.1em)}\n"
    ".skip{position:absolute;left:-100vw}.skip:focus{position:static}\n"
    "abbr.named{font-family:\"DejaVu Sans Mono\",Consolas,monospace;"
    "font-size:.85em;text-decoration:none;background:#fff3bf;color:#5c3c00;"
    "border:1px dashed #8a6d00;border-radius:3px;padding:0 .15em}\n"
    "table{border-collapse:collapse;margin:.5rem 0}"
    "caption{text-align:left;font-weight:bold;padding:.2rem 0}\n"
    "th,td{border:1px solid #8a8a8a;padding:.2rem .5rem;text-align:left;"
    "vertical-align:top}.n{text-align:right}\n"
    ".caption{font-weight:bold;margin:.5rem 0 .2rem}"
    ".flag-key{font-size:.875rem;margin:.3rem 0}.rules{margin:.3rem 0}"
    "h3.group{font-size:1rem;margin:1rem 0 .2rem;padding:.2rem .5rem;"
    "background:#ececec}.caseload{margin:0;padding:0;list-style:none}"
    ".caseload li{padding:.15rem .5rem;border-bottom:1px solid #c8c8c8;"
    "content-visibility:auto;contain-intrinsic-size:auto 3rem}"
    ".columns{display:none}\n"
    "@media screen and (min-width:75rem){.caseload li,.columns{"
    "white-space:pre-wrap;font-family:\"DejaVu Sans Mono\",Consolas,"
    "monospace;font-size:.75rem}.columns{display:block;margin:0;"
    "padding:0 .5rem;font-weight:bold}.caseload li>a,.columns>span{"
    "display:inline-block;width:10.5rem;vertical-align:top;"
    "white-space:normal;font-family:\"DejaVu Sans\",\"Segoe UI\",Arial,"
    "sans-serif;font-size:.875rem}.caseload .flags,.columns .flags{"
    "display:inline-block;width:11rem;vertical-align:top;white-space:normal}"
    ".caseload .flags:empty{margin-left:2ch}}\n"
    ".history{display:table;border-collapse:collapse;margin:.5rem 0}"
    ".history .caption{display:table-caption;text-align:left;"
    "padding:.2rem 0;margin:0}.history .thead{display:table-header-group;"
    "font-weight:bold}.history .tbody{display:table-row-group}"
    ".history .tr{display:table-row}.history .tr>*{display:table-cell;"
    "border:1px solid #8a8a8a;padding:.2rem .5rem;vertical-align:top}"
    ".history .tr>:nth-child(2),.history .tr>:nth-child(5){text-align:right}"
    ".history .tr.who{display:none}\n"
    ".answers{font-family:\"DejaVu Sans Mono\",Consolas,monospace}\n"
    ".wide{overflow-x:auto;max-width:100%}"
    ".who{display:none}.flag{font-weight:bold}\n"
    ".index a,.index span{display:inline-block;min-width:1.6em;"
    "padding:.2em;text-align:center}.index span{color:#595959}\n"
    ".pair{display:flex;flex-wrap:wrap;gap:1rem 2rem;align-items:flex-start}"
    ".pair>*{flex:0 1 auto;min-width:0;margin:0}"
    ".pair>figure{flex:1 1 26rem;max-width:36rem}\n"
    "svg{display:block;width:100%;height:auto}"
    "svg text{font-size:15px;fill:#1b1b1b}\n"
    ".legend{margin:.3rem 0;padding:0;list-style:none}"
    ".legend li{display:inline-block;margin-right:1rem}"
    ".key{display:inline-block;width:.9em;height:.9em;margin-right:.3em;"
    "vertical-align:-.1em;border:1px solid #555}"
    ".key.point{border-radius:50%;background:#0b3d91;border-color:#0b3d91}"
    ".key.inconsistent{transform:rotate(45deg) scale(.8);background:#fff;"
    "border:2px solid #b3261e}\n"
    ".client{border-top:2px solid #555;margin-top:1.5rem;"
    "content-visibility:auto;contain-intrinsic-size:auto 36rem}"
    ".change{font-weight:bold}\n"
    "@media (max-width:40rem){body{padding:.5rem}table{font-size:.8125rem}"
    "th,td,.history .tr>*{padding:.1rem .2rem}.history{font-size:.8125rem}}\n"
    "@media print{body{max-width:none;padding:0;font-size:10pt}"
    "a{color:inherit;text-decoration:none}"
    ".skip,.index,.back,.rules{display:none}.wide{overflow:visible}"
    ".client{content-visibility:visible;break-inside:avoid;"
    "page-break-inside:avoid}"
    ".caseload{font-size:8pt}.caseload li{padding:0 0 .1rem 1.5em;border:0;"
    "text-indent:-1.5em;content-visibility:visible}"
    ".history{table-layout:fixed;width:100%}.history .tr.who{display:table-row}"
    ".history .tr>:nth-child(1){width:22%}.history .tr>:nth-child(2){width:9%}"
    ".history .tr>:nth-child(3){width:23%}.history .tr>:nth-child(4){width:32%}"
    ".history .tr>:nth-child(5){width:14%}"
    ".history .who>*{white-space:nowrap;border:0;padding-left:0}"
    "figure>.who{display:block}"
    "thead{display:table-header-group}"
    "tr,.history .tr,figure{break-inside:avoid;page-break-inside:avoid}"
    ".answers{white-space:nowrap}"
    ".pair{display:block}.pair>figure{max-width:12cm;margin-top:.5rem}"
    ".key,h3.group{-webkit-print-color-adjust:exact;"
    "print-color-adjust:exact}"
    "h2,h3,.born{break-after:avoid;page-break-after:avoid}"
    "main:has(.print-one:target)>:not(:has(.print-one:target)),"
    "main:has(.print-one:target) .client:not(:has(.print-one:target)),"
    "main:has(.print-one:target) #clients{display:none}}\n";

class Sections {
 public:
  Sections(Page& page, const History& history)
      : page_(page), history_(history) {}

  void write(const ExportSummary& summary, std::string& problems) {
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

  void writeHead(const ExportSummary& summary) {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::uint64_t doubtful = 0;
    std::uint64_t notDates = 0;
    for (const Assessment& a : history_.assessments()) {
      if (a.doubts != 0) ++doubtful;
      if ((a.doubts & kNotADate) != 0) ++notDates;
      if (a.doubts != 0) continue;
      if (first == 0 || a.date < first) first = a.date;
      last = std::max(last, a.date);
    }
    // The file's name as the system gave it, with any byte that is not
    // UTF-8 named, so that the page stays UTF-8 whatever the name.
    std::string fileName;
    std::size_t badAt = 0;
    utf8Decoder().toUtf8(summary.fileName, fileName, badAt);
    const std::uint64_t clients = history_.clients().size();
    page_ << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n"
             "<meta charset=\"utf-8\">\n"
             "<meta http-equiv=\"Content-Security-Policy\" content=\""
          << kHtmlPolicy
          << "\">\n"
             "<meta name=\"viewport\" content=\"width=device-width, "
             "initial-scale=1\">\n<title>Assessments in ";
    page_.isolated(fileName)
        << "</title>\n<style>\n"
        << kStyle
        // The page's date at the foot of every sheet.
        << "@page{@bottom-left{content:\"Assessments "
           "on "
        << typedForm(settings().date) << "\";font-size:8pt}}\n"
        << "</style>\n</head>\n<body>\n"
           "<a class=\"skip\" href=\"#caseload\">Skip to "
           "the caseload</a>\n<main>\n"
           "<h1>Assessments in ";
    page_.escaped(fileName)
        << " on " << typedForm(settings().date) << ": "
        << countedGrouped(clients, "client", "clients") << "</h1>\n<p>"
        << countedGrouped(summary.reports, "report", "reports");
    if (first != 0) {
      page_ << ", assessed from " << typedForm(first) << " to "
            << typedForm(last);
      page_ << (doubtful == 0 ? "" : " (the plausible dates)") << ".</p>\n";
    } else {
      page_ << "; no report has a plausible assessment date up to the "
               "page's date.</p>\n";
    }
    writeDamageSummary(summary);
    if (doubtful > 0) {
      page_ << "<p><strong>"
            << countedGrouped(doubtful, "assessment has", "assessments have")
            << " an implausible date";
      if (notDates > 0) {
        page_ << " (" << countedGrouped(notDates, "is", "are")
              << " not a calendar date)";
      }
      page_ << ": each is shown on its client's line, flagged, but left out "
               "of the course and the span above.</strong></p>\n";
    }
  }

  // The problems' counts at the top, where they cannot be missed; the
  // incomplete interviews too, which a count of damage must not hide.
  void writeDamageSummary(const ExportSummary& summary) {
    if (summary.damaged == 0 && summary.inconsistent == 0) {
      page_ << (summary.incomplete == 0
                    ? "<p>No report is damaged, inconsistent or "
                      "incomplete.</p>\n"
                    : "<p>No report is damaged or inconsistent.</p>\n");
    } else {
      // Stray bytes apart: they are no one's report.
      const std::uint64_t reports = summary.damaged - summary.stray;
      page_ << "<p><strong>"
            << countedGrouped(reports, "damaged report", "damaged reports");
      if (summary.stray > 0) {
        page_ << ", " << countedGrouped(summary.stray, "stretch", "stretches")
              << " of bytes that belong to no report";
      }
      page_ << " and "
            << countedGrouped(summary.inconsistent, "inconsistent report",
                              "inconsistent reports")
            << ": see <a href=\"#problems\">Damaged and inconsistent "
               "reports</a>.</strong></p>\n";
    }
    if (summary.incomplete == 0) return;
    page_ << "<p><strong>"
          << countedGrouped(summary.incomplete,
                            "incomplete report: its interview ended before "
                            "every criterion was answered, so it has no "
                            "severity",
                            "incomplete reports: their interviews ended before "
                            "every criterion was answered, so they have no "
                            "severity")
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
    constexpr std::size_t kBands = std::tuple_size<VerdictTable>::value;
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
      page_ << "<tr><td>" << kVerdictTable[b].severity
            << "</td><td class=\"n\">" << summary.perBand[b]
            << "</td><td class=\"n\">" << clients[b] << "</td></tr>\n";
    }
    page_ << "<tr><td>" << kNoVerdict << "</td><td class=\"n\">" << noVerdict
          << "</td><td class=\"n\">" << clients[kBands]
          << "</td></tr>\n<tr><td>" << kIncompleteRow << "</td><td class=\"n\">"
          << summary.incomplete << "</td><td class=\"n\">"
          << clients[kBands + 1]
          << "</td></tr>\n<tr><th scope=\"row\">all</th>"
             "<td class=\"n\">"
          << summary.reports << "</td><td class=\"n\">"
          << static_cast<std::uint64_t>(history_.clients().size())
          << "</td></tr>\n</table>\n<figure>\n";
    writeSeverityBars(page_, summary, noVerdict);
    page_ << "<figcaption>The reports of the table per "
             "severity.</figcaption>\n</figure>\n</div>\n";
    writeMonths();
    page_ << "</section>\n";
  }

  // A row per month of assessment, and one for dates that are not dates.
  // The reports without a valid verdict and the incomplete ones count only
  // in "all", and a sentence says which rows hold them: columns of their own
  // would not fit a narrow window.
  void writeMonths() {
    constexpr std::size_t kBands = std::tuple_size<VerdictTable>::value;
    constexpr std::size_t kNoVerdictColumn = kBands;
    constexpr std::size_t kIncompleteColumn = kBands + 1;
    constexpr std::size_t kAllColumn = kBands + 2;
    using Row = std::array<std::uint64_t, kBands + 3>;
    std::map<std::uint32_t, Row> months;
    Row undated{};
    for (const Assessment& a : history_.assessments()) {
      Row& row = a.doubts != 0 ? undated : months[firstOfMonth(a.date)];
      ++row[!complete(a)  ? kIncompleteColumn
            : a.band >= 0 ? static_cast<std::size_t>(a.band)
                          : kNoVerdictColumn];
      ++row[kAllColumn];
    }
    page_ << "<div class=\"wide\" tabindex=\"0\" role=\"region\" "
             "aria-labelledby=\"months\">\n<table>\n<caption id=\"months\">"
             "Reports per month of assessment and severity</caption>\n"
             "<tr><th scope=\"col\">Month</th>";
    for (const SeverityBand& band : kVerdictTable) {
      page_ << "<th scope=\"col\" class=\"n\">" << band.severity << "</th>";
    }
    page_ << "<th scope=\"col\" class=\"n\">all</th></tr>\n";
    // Per column apart, its rows as "March 2026 2, ..." and its total.
    std::array<std::string, 2> apartRows;
    std::array<std::uint64_t, 2> apartCounts{};
    const auto writeRow = [&](const std::string& label, const Row& row) {
      page_ << "<tr><th scope=\"row\">" << label << "</th>";
      for (std::size_t k = 0; k < row.size(); ++k) {
        if (k < kBands || k == kAllColumn)
          page_ << "<td class=\"n\">" << row[k] << "</td>";
      }
      page_ << "</tr>\n";
      for (std::size_t k = 0; k < apartRows.size(); ++k) {
        const std::uint64_t count = row[kNoVerdictColumn + k];
        if (count == 0) continue;
        apartRows[k] +=
            (apartRows[k].empty() ? "" : ", ") + label + " " + grouped(count);
        apartCounts[k] += count;
      }
    };
    for (const auto& [month, row] : months) {
      writeRow(monthForm(month), row);
    }
    if (undated[kAllColumn] > 0) writeRow("implausible date", undated);
    page_ << "</table>\n</div>\n";
    constexpr const char* kApartWords[2][2] = {
        {"report without a valid verdict", "reports without a valid verdict"},
        {"incomplete report", "incomplete reports"}};
    for (std::size_t k = 0; k < apartRows.size(); ++k) {
      if (apartCounts[k] == 0) continue;
      page_ << "<p>Besides the severities, \"all\" counts the "
            << countedGrouped(apartCounts[k], kApartWords[k][0],
                              kApartWords[k][1])
            << ": " << apartRows[k] << ".</p>\n";
    }
  }

  void writeProblems(std::string& problems) {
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
      problems.shrink_to_fit();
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
      page_ << "<tr><td class=\"n\">" << std::to_string(a.number)
            << "</td><td>";
      writeDate(page_, history_, a);
      page_ << "</td><td><a href=\"#" << client.anchor << "\">";
      writeLinkName(page_, client);
      page_ << "</a></td><td>" << std::to_string(a.answered) << " of "
            << std::to_string(kCriterionCount) << "</td><td>" << yesList(a)
            << "</td></tr>\n";
    }
    page_ << (any ? "</table>\n"
                  : "<p>None: every interview was answered to the end.</p>\n")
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
  static std::string answerList(const Assessment& a) {
    std::string answers;
    for (std::size_t c = 0; c < kCriterionCount; ++c) {
      if (c > 0) answers += ' ';
      appendHtmlText(answers, std::string_view(&a.answers[c], 1));
    }
    return answers;
  }

  void writeClient(const Client& client) {
    const std::string& id = client.anchor;
    // No landmark: clients with the same name and birth date would make
    // two landmarks of one name.
    page_ << "<section class=\"client\" id=\"" << id << "\">\n<h3 id=\"" << id
          << "-name\">";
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
    page_ << "<p class=\"back\"><a href=\"#" << id
          << "-row\">Back to the caseload</a> <a href=\"#" << id
          << "-print\" id=\"" << id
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
      page_ << (first ? "" : "; ") << "<a href=\"#" << other.anchor << "\">";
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
    page_ << "<p class=\"remission\">The recorded course shows a disorder "
          << remissionWords(course.remission) << ": "
          << std::to_string(criteriaMet(full)) << " criteria were met on "
          << typedForm(full.date) << ", and every complete assessment from "
          << typedForm(from.date) << " to " << typedForm(to.date)
          << " met no criterion but craving: alcohol use disorder, "
          << remissionCodes(course.remissionBand, course.remission)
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
      page_ << (first ? "" : "; ") << "<a href=\"#" << other.anchor << "\">";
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
      page_ << "All " << static_cast<std::uint64_t>(dated.size())
            << " dated assessments were on " << typedForm(from.date)
            << "; in the file's order the score went from " << scoreWords(from)
            << " to " << scoreWords(to) << ".</p>\n";
      return;
    }
    const std::size_t first = sameDay(dated, 0);
    const std::size_t last = sameDay(dated, dated.size() - 1);
    page_ << "The score went from " << scoreWords(from) << " on "
          << typedForm(from.date);
    if (first > 1) {
      page_ << " (the first of " << static_cast<std::uint64_t>(first)
            << " that day in the file's order)";
    }
    page_ << " to " << scoreWords(to) << " on " << typedForm(to.date);
    if (last > 1) {
      page_ << " (the last of " << static_cast<std::uint64_t>(last)
            << " that day in the file's order)";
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
      page_ << " Lowest " << scoreWords(*lowest) << ", last on "
            << typedForm(lowest->date) << "; highest " << scoreWords(*highest)
            << ", last on " << typedForm(highest->date)
            << ". The last change: from " << scoreWords(previous) << " on "
            << typedForm(previous.date) << " to " << scoreWords(to) << ".";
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
      page_ << "</span><span role=\"cell\">" << std::to_string(a.score);
      if (complete(a)) {
        page_ << "</span><span role=\"cell\">" << severityOf(a);
      } else {
        page_ << " (partial count)</span><span role=\"cell\">incomplete: "
              << std::to_string(a.answered) << " of "
              << std::to_string(kCriterionCount) << " answered";
      }
      page_ << (a.consistent ? "" : " (inconsistent)")
            << "</span><span role=\"cell\" class=\"answers\">" << answerList(a)
            << "</span><span role=\"cell\">" << std::to_string(a.number)
            << "</span></div>\n";
    }
    page_ << "</div></div>\n";
  }

  Page& page_;
  const History& history_;
};

}  // namespace

void writePage(Page& page, const History& history, const ExportSummary& summary,
               std::string& problems) {
  Sections(page, history).write(summary, problems);
}

}  // namespace voruvezirud
