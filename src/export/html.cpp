// The page for people: the counts of the whole file, its problems, and each
// client's assessments with a chart of the score over time. The reports are
// grouped by client, so the page is written at the end, from a few numbers
// kept per report rather than the reports themselves.
#include "export/html.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "export/format.h"
#include "export/report_fields.h"
#include "export/sha256.h"

namespace voruvezirud {
namespace {

constexpr const char* kMonthNames[] = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

// Fills and outlines per band of the verdict table, in its order: light
// enough that dark text on them stays readable.
struct BandColours {
  const char* stripe;
  const char* bar;
};
constexpr BandColours kBandColours[] = {
    {"#e4f2e6", "#2e7d32"},
    {"#fdf3d0", "#b08800"},
    {"#fde2c8", "#c75b00"},
    {"#f9d6d9", "#b3261e"},
};
static_assert(std::size(kBandColours) == std::tuple_size<VerdictTable>::value,
              "a colour for each band");

constexpr char kStyle[] =
    "body{font-family:\"DejaVu Sans\",\"Segoe UI\",Arial,sans-serif;"
    "color:#1b1b1b;background:#fff;max-width:75rem;margin:0 auto;"
    "padding:1rem;line-height:1.4}\n"
    "h1{font-size:1.5rem}h2{margin-top:2rem}"
    "h1,h2,h3,td,th,li,p{overflow-wrap:anywhere}\n"
    "table{border-collapse:collapse;margin:.5rem 0}"
    "caption{text-align:left;font-weight:bold;padding:.2rem 0}\n"
    "th,td{border:1px solid #8a8a8a;padding:.2rem .5rem;text-align:left;"
    "vertical-align:top}.n{text-align:right}\n"
    ".pair{display:flex;flex-wrap:wrap;gap:1rem 2rem;align-items:flex-start}"
    ".pair>*{flex:0 1 auto;min-width:0;margin:0}"
    ".pair>figure{flex:1 1 26rem;max-width:36rem}\n"
    "svg{display:block;width:100%;height:auto}"
    "svg text{font-size:17px;fill:#1b1b1b}\n"
    ".client{border-top:2px solid #555;margin-top:1.5rem}"
    ".change{font-weight:bold}\n"
    "@media (max-width:40rem){body{padding:.5rem}th,td{padding:.1rem .3rem}}\n"
    "@media print{body{max-width:none;padding:0;font-size:10pt}"
    "a{color:inherit;text-decoration:none}"
    ".client,.pair,table{break-inside:avoid;page-break-inside:avoid}"
    "h2,h3{break-after:avoid;page-break-after:avoid}}\n";

// The client chart's frame, in the SVG's own units: the score 0 to 11 runs
// up from kScoreBase, a step per point, and the dates across the plot.
constexpr int kChartWidth = 640;
constexpr int kChartHeight = 300;
constexpr int kPlotLeft = 60;
constexpr int kPlotRight = 560;
constexpr int kPointsLeft = 90;
constexpr int kPointsRight = 450;
constexpr int kScoreBase = 250;
constexpr int kScoreStep = 20;
constexpr int kTopScore = 11;

// The few numbers of one report that the page shows.
struct Assessment {
  std::uint64_t number = 0;
  // Index into the clients in the order they were first seen.
  std::uint32_t client = 0;
  // YYYYMMDD, or 0 when the typed date is not a valid date.
  std::uint32_t date = 0;
  // Index into the typed texts of dates that are not dates, when date is 0.
  std::uint32_t typedDate = 0;
  // As the report states it.
  int score = 0;
  // Index into the verdict table, or -1 for a report without a verdict line.
  int band = -1;
  // Bit k stands for criterion k + 1 answered 'y'.
  std::uint16_t yes = 0;
  bool consistent = true;
};

// A client's names and birth date, as shown. Who a client is goes by the
// report's identity as the file holds it, as for FHIR's Patient, so that a
// byte that is not valid in the encoding and the text that names it are two
// clients.
using Identity = std::tuple<std::string, std::string, std::string>;

struct Client {
  Identity identity;
  std::vector<std::uint32_t> assessments;
};

const std::string& firstNameOf(const Identity& id) { return std::get<0>(id); }
const std::string& lastNameOf(const Identity& id) { return std::get<1>(id); }
const std::string& bornOf(const Identity& id) { return std::get<2>(id); }

// YYYYMMDD of a valid DD/MM/YYYY date, or 0: the same rule as FHIR's dates.
std::uint32_t dateNumber(const std::string& typed) {
  const std::optional<std::string> iso = fhirDate(typed);
  if (!iso) return 0;
  std::uint32_t number = 0;
  for (char c : *iso) {
    if (c != '-') number = number * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return number;
}

std::string twoDigits(std::uint32_t value) {
  return std::string(1, static_cast<char>('0' + value / 10 % 10)) +
         static_cast<char>('0' + value % 10);
}

// A valid date as it was typed, DD/MM/YYYY.
std::string typedForm(std::uint32_t date) {
  return twoDigits(date % 100) + "/" + twoDigits(date / 100 % 100) + "/" +
         twoDigits(date / 1000000) + twoDigits(date / 10000 % 100);
}

// Days since 01/03/0000, for the distances between dates on a chart.
std::int64_t dayNumber(std::uint32_t date) {
  std::int64_t year = date / 10000;
  const std::int64_t month = date / 100 % 100;
  const std::int64_t day = date % 100;
  if (month <= 2) --year;
  const std::int64_t shiftedMonth = (month + 9) % 12;
  return year * 365 + year / 4 - year / 100 + year / 400 +
         (153 * shiftedMonth + 2) / 5 + day - 1;
}

// A length in tenths as SVG takes it: "123" or "123.4".
std::string tenths(std::int64_t value) {
  std::string text = std::to_string(value / 10);
  if (value % 10 != 0) text += "." + std::to_string(value % 10);
  return text;
}

char asciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// -1, 0 or 1 as a comes before, with or after b, ignoring ASCII case, so that
// "de Vries" stands with "De Vries".
int compareFolded(const std::string& a, const std::string& b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t k = 0; k < common; ++k) {
    const auto x = static_cast<unsigned char>(asciiLower(a[k]));
    const auto y = static_cast<unsigned char>(asciiLower(b[k]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Last name, then first name, then the birth date; case decides only ties.
bool clientBefore(const Identity& a, const Identity& b) {
  for (int c : {compareFolded(lastNameOf(a), lastNameOf(b)),
                compareFolded(firstNameOf(a), firstNameOf(b)),
                compareFolded(bornOf(a), bornOf(b))}) {
    if (c != 0) return c < 0;
  }
  return std::tie(lastNameOf(a), firstNameOf(a), bornOf(a)) <
         std::tie(lastNameOf(b), firstNameOf(b), bornOf(b));
}

const char* severityOf(const Assessment& a) {
  return a.band >= 0 ? kVerdictTable[static_cast<std::size_t>(a.band)].severity
                     : "?";
}

// Builds the page and hands it to the stream in pieces.
class Page {
 public:
  explicit Page(std::ostream& out) : out_(out) {}

  Page& operator<<(const std::string& raw) {
    text_ += raw;
    return spill();
  }
  Page& operator<<(const char* raw) {
    text_ += raw;
    return spill();
  }
  Page& operator<<(std::uint64_t number) {
    text_ += std::to_string(number);
    return spill();
  }
  // A typed word, escaped.
  Page& typed(const std::string& word) {
    appendHtmlText(text_, word);
    return spill();
  }
  void flush() {
    out_.write(text_.data(), static_cast<std::streamsize>(text_.size()));
    text_.clear();
  }

 private:
  // Writes in pieces of some 256 KiB: few writes, and the page is never held
  // whole.
  Page& spill() {
    if (text_.size() >= kPiece) flush();
    return *this;
  }

  static constexpr std::size_t kPiece = 256 * 1024;
  std::ostream& out_;
  std::string text_;
};

class HtmlFormat : public ExportFormat {
 public:
  explicit HtmlFormat(std::ostream& out) : page_(out) {}

  void add(const ReadReport& report) override {
    const AssessmentRecord& record = report.record;
    Assessment a;
    a.number = report.number;
    a.client = clientIndex(report);
    a.date = dateNumber(record.todaysDate);
    if (a.date == 0) {
      a.typedDate = static_cast<std::uint32_t>(undatedTexts_.size());
      undatedTexts_.push_back(record.todaysDate);
    }
    a.score = record.yesTally;
    if (report.band != nullptr) {
      a.band = static_cast<int>(report.band - &kVerdictTable[0]);
    }
    for (std::size_t k = 0; k < kCriterionCount; ++k) {
      if (record.answers[k] == 'y')
        a.yes |= static_cast<std::uint16_t>(1u << k);
    }
    a.consistent = report.consistent;
    clients_[a.client].assessments.push_back(
        static_cast<std::uint32_t>(assessments_.size()));
    assessments_.push_back(a);
  }

  void problem(const SourcePlace& place, const std::string& sentence) override {
    problems_ += "<tr><td class=\"n\">" + std::to_string(place.line) +
                 "</td><td class=\"n\">" + std::to_string(place.offset) +
                 "</td><td>";
    appendHtmlText(problems_, sentence);
    problems_ += "</td></tr>\n";
  }

  void finish(const ExportSummary& summary) override {
    sortClients();
    writeHead(summary);
    writeCounts(summary);
    writeProblems();
    writeClientList();
    for (std::size_t rank = 0; rank < order_.size(); ++rank) {
      writeClient(rank);
      page_.flush();
    }
    page_ << "</main>\n</body>\n</html>\n";
    page_.flush();
  }

 private:
  std::uint32_t clientIndex(const ReadReport& report) {
    // Kept by its digest, so that a client's names are held once.
    const auto found =
        identities_.emplace(sha256(report.clientIdentity),
                            static_cast<std::uint32_t>(clients_.size()));
    if (found.second) {
      const AssessmentRecord& record = report.record;
      clients_.push_back(Client{
          Identity(record.firstName, record.lastName, record.dateOfBirth), {}});
    }
    return found.first->second;
  }

  // Clients by name, and each one's assessments by date, the undated last.
  void sortClients() {
    order_.resize(clients_.size());
    for (std::uint32_t c = 0; c < order_.size(); ++c) order_[c] = c;
    std::sort(order_.begin(), order_.end(),
              [this](std::uint32_t a, std::uint32_t b) {
                return clientBefore(clients_[a].identity, clients_[b].identity);
              });
    for (Client& client : clients_) {
      std::stable_sort(client.assessments.begin(), client.assessments.end(),
                       [this](std::uint32_t a, std::uint32_t b) {
                         const Assessment& x = assessments_[a];
                         const Assessment& y = assessments_[b];
                         return std::make_tuple(x.date == 0, x.date) <
                                std::make_tuple(y.date == 0, y.date);
                       });
    }
  }

  void writeHead(const ExportSummary& summary) {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    for (const Assessment& a : assessments_) {
      if (a.date == 0) continue;
      if (first == 0 || a.date < first) first = a.date;
      last = std::max(last, a.date);
    }
    // The file's name as the system gave it, with any byte that is not
    // UTF-8 named, so that the page stays UTF-8 whatever the name.
    std::string fileName;
    std::size_t badAt = 0;
    utf8Decoder().toUtf8(summary.fileName, fileName, badAt);
    page_ << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n"
             "<meta charset=\"utf-8\">\n"
             "<meta http-equiv=\"Content-Security-Policy\" content=\""
          << kHtmlPolicy
          << "\">\n"
             "<meta name=\"viewport\" content=\"width=device-width, "
             "initial-scale=1\">\n<title>Assessments in ";
    page_.typed(fileName) << "</title>\n<style>\n"
                          << kStyle
                          << "</style>\n</head>\n<body>\n<main>\n"
                             "<h1>Assessments in ";
    page_.typed(fileName) << "</h1>\n<p>" << summary.reports
                          << (summary.reports == 1 ? " report" : " reports");
    if (first != 0) {
      page_ << ", assessed from " << typedForm(first) << " to "
            << typedForm(last) << ".</p>\n";
    } else {
      page_ << "; no report has a valid assessment date.</p>\n";
    }
  }

  void writeCounts(const ExportSummary& summary) {
    page_ << "<section aria-labelledby=\"severity\">\n"
             "<h2 id=\"severity\">Reports per severity</h2>\n"
             "<div class=\"pair\">\n<table>\n"
             "<caption>Reports per severity</caption>\n"
             "<tr><th scope=\"col\">Severity</th>"
             "<th scope=\"col\" class=\"n\">Reports</th></tr>\n";
    std::uint64_t most = 0;
    for (std::size_t b = 0; b < kVerdictTable.size(); ++b) {
      page_ << "<tr><td>" << kVerdictTable[b].severity
            << "</td><td class=\"n\">" << summary.perBand[b] << "</td></tr>\n";
      most = std::max(most, summary.perBand[b]);
    }
    page_ << "</table>\n";
    page_ << "<figure>\n";
    writeSeverityBars(summary, most);
    page_ << "<figcaption>The same numbers as the table of reports per "
             "severity.</figcaption>\n</figure>\n</div>\n";
    writeMonths();
    page_ << "</section>\n";
  }

  // Horizontal bars, the longest the largest count.
  void writeSeverityBars(const ExportSummary& summary, std::uint64_t most) {
    constexpr int kBarLeft = 100;
    constexpr int kBarLength = 300;
    constexpr int kRow = 36;
    const int height = 16 + kRow * static_cast<int>(kVerdictTable.size());
    page_ << "<svg viewBox=\"0 0 480 " << std::to_string(height)
          << "\" role=\"img\" aria-labelledby=\"severity-chart\">\n"
             "<title id=\"severity-chart\">Bar chart of the reports per "
             "severity</title>\n";
    for (std::size_t b = 0; b < kVerdictTable.size(); ++b) {
      const int top = 10 + kRow * static_cast<int>(b);
      const std::uint64_t count = summary.perBand[b];
      const std::int64_t length =
          most == 0 ? 0
                    : static_cast<std::int64_t>(
                          (count * kBarLength * 10 + most / 2) / most);
      page_ << "<text x=\"" << std::to_string(kBarLeft - 8) << "\" y=\""
            << std::to_string(top + 17) << "\" text-anchor=\"end\">"
            << kVerdictTable[b].severity << "</text>"
            << "<rect class=\"bar\" x=\"" << std::to_string(kBarLeft)
            << "\" y=\"" << std::to_string(top) << "\" width=\""
            << tenths(length) << "\" height=\"24\" fill=\""
            << kBandColours[b].bar << "\"/>"
            << "<text x=\"" << tenths(kBarLeft * 10 + length + 60) << "\" y=\""
            << std::to_string(top + 17) << "\">" << count << "</text>\n";
    }
    page_ << "</svg>\n";
  }

  // A row per month of assessment, and one for dates that are not dates.
  void writeMonths() {
    constexpr std::size_t kBands = std::tuple_size<VerdictTable>::value;
    using Row = std::array<std::uint64_t, kBands + 1>;
    std::map<std::uint32_t, Row> months;
    Row undated{};
    for (const Assessment& a : assessments_) {
      Row& row = a.date == 0 ? undated : months[a.date / 100];
      if (a.band >= 0) ++row[static_cast<std::size_t>(a.band)];
      ++row[kBands];
    }
    page_ << "<table>\n<caption>Reports per month of assessment and "
             "severity</caption>\n<tr><th scope=\"col\">Month</th>";
    for (const SeverityBand& band : kVerdictTable) {
      page_ << "<th scope=\"col\" class=\"n\">" << band.severity << "</th>";
    }
    page_ << "<th scope=\"col\" class=\"n\">all</th></tr>\n";
    const auto writeRow = [this](const std::string& label, const Row& row) {
      page_ << "<tr><th scope=\"row\">" << label << "</th>";
      for (std::uint64_t count : row) {
        page_ << "<td class=\"n\">" << count << "</td>";
      }
      page_ << "</tr>\n";
    };
    for (const auto& [month, row] : months) {
      // The year in four digits, as typed: "January 0010", not "January 10".
      writeRow(std::string(kMonthNames[month % 100 - 1]) + " " +
                   twoDigits(month / 10000) + twoDigits(month / 100 % 100),
               row);
    }
    if (undated[kBands] > 0) writeRow("date not a valid date", undated);
    page_ << "</table>\n";
  }

  void writeProblems() {
    page_ << "<section aria-labelledby=\"problems\">\n"
             "<h2 id=\"problems\">Damaged and inconsistent reports</h2>\n";
    if (problems_.empty()) {
      page_ << "<p>None: every report is whole and consistent.</p>\n";
    } else {
      page_ << "<table>\n<caption>Where each problem is in the report "
               "file</caption>\n<tr><th scope=\"col\" class=\"n\">Line</th>"
               "<th scope=\"col\" class=\"n\">Byte</th>"
               "<th scope=\"col\">Problem</th></tr>\n"
            << problems_ << "</table>\n";
      problems_.clear();
      problems_.shrink_to_fit();
    }
    page_ << "</section>\n";
    page_.flush();
  }

  void writeName(const Identity& id) {
    page_.typed(lastNameOf(id)) << ", ";
    page_.typed(firstNameOf(id));
  }

  void writeClientList() {
    page_ << "<section aria-labelledby=\"clients\">\n"
             "<h2 id=\"clients\">Clients</h2>\n";
    if (order_.empty()) page_ << "<p>No report, so no client.</p>\n";
    page_ << "<nav>\n<ol>\n";
    for (std::size_t rank = 0; rank < order_.size(); ++rank) {
      const Client& client = clients_[order_[rank]];
      page_ << "<li><a href=\"#client-" << std::to_string(rank + 1) << "\">";
      writeName(client.identity);
      page_ << "</a>, born ";
      page_.typed(bornOf(client.identity))
          << ": " << static_cast<std::uint64_t>(client.assessments.size())
          << (client.assessments.size() == 1 ? " assessment" : " assessments")
          << "</li>\n";
    }
    page_ << "</ol>\n</nav>\n</section>\n";
  }

  void writeDate(const Assessment& a) {
    if (a.date != 0) {
      page_ << typedForm(a.date);
    } else {
      page_.typed(undatedTexts_[a.typedDate]) << " (not a valid date)";
    }
  }

  void writeClient(std::size_t rank) {
    const Client& client = clients_[order_[rank]];
    const std::string id = "client-" + std::to_string(rank + 1);
    // Named by the birth date too: two clients may share their names.
    page_ << "<section class=\"client\" id=\"" << id << "\" aria-labelledby=\""
          << id << "-name " << id << "-born\">\n<h3 id=\"" << id << "-name\">";
    writeName(client.identity);
    page_ << "</h3>\n<p id=\"" << id << "-born\">Born ";
    page_.typed(bornOf(client.identity)) << ".</p>\n<div class=\"pair\">\n";
    writeAssessments(client, id);
    std::vector<const Assessment*> dated;
    for (std::uint32_t k : client.assessments) {
      if (assessments_[k].date != 0) dated.push_back(&assessments_[k]);
    }
    if (dated.size() >= 2) writeChart(client, id, dated);
    page_ << "</div>\n";
    if (dated.size() >= 2) {
      const Assessment& from = *dated.front();
      const Assessment& to = *dated.back();
      page_ << "<p class=\"change\">The score went from "
            << std::to_string(from.score) << " (" << severityOf(from) << ") on "
            << typedForm(from.date) << " to " << std::to_string(to.score)
            << " (" << severityOf(to) << ") on " << typedForm(to.date)
            << ".</p>\n";
    }
    page_ << "</section>\n";
  }

  void writeAssessments(const Client& client, const std::string& id) {
    page_ << "<table id=\"" << id << "-table\">\n<caption>Assessments of ";
    writeName(client.identity);
    page_ << "</caption>\n<tr><th scope=\"col\">Date</th>"
             "<th scope=\"col\" class=\"n\">Score</th>"
             "<th scope=\"col\">Severity</th>"
             "<th scope=\"col\">Criteria answered yes</th>"
             "<th scope=\"col\" class=\"n\">Report</th></tr>\n";
    for (std::uint32_t k : client.assessments) {
      const Assessment& a = assessments_[k];
      page_ << "<tr><td>";
      writeDate(a);
      page_ << "</td><td class=\"n\">" << std::to_string(a.score) << "</td><td>"
            << severityOf(a) << (a.consistent ? "" : " (inconsistent)")
            << "</td><td>";
      std::string yes;
      for (std::size_t c = 0; c < kCriterionCount; ++c) {
        if ((a.yes >> c & 1u) == 0) continue;
        if (!yes.empty()) yes += ", ";
        yes += std::to_string(c + 1);
      }
      page_ << (yes.empty() ? "none" : yes) << "</td><td class=\"n\">"
            << a.number << "</td></tr>\n";
    }
    page_ << "</table>\n";
  }

  // The score against the date, over the severity bands as stripes.
  void writeChart(const Client& client, const std::string& id,
                  const std::vector<const Assessment*>& dated) {
    const std::int64_t firstDay = dayNumber(dated.front()->date);
    const std::int64_t span = dayNumber(dated.back()->date) - firstDay;
    const auto xOf = [&](const Assessment& a) -> std::int64_t {
      if (span == 0) return (kPointsLeft + kPointsRight) * 5;
      return kPointsLeft * 10 + ((dayNumber(a.date) - firstDay) *
                                     (kPointsRight - kPointsLeft) * 10 +
                                 span / 2) /
                                    span;
    };
    const auto yOf = [](int score) {
      return kScoreBase - kScoreStep * std::clamp(score, 0, kTopScore);
    };
    page_ << "<figure>\n<svg viewBox=\"0 0 " << std::to_string(kChartWidth)
          << " " << std::to_string(kChartHeight)
          << "\" role=\"img\" class=\"course\" aria-labelledby=\"" << id
          << "-chart\">\n<title id=\"" << id << "-chart\">Scores of ";
    writeName(client.identity);
    page_ << " from " << typedForm(dated.front()->date) << " to "
          << typedForm(dated.back()->date) << "</title>\n";
    // A stripe per band reaches half a step past its scores.
    for (std::size_t b = 0; b < kVerdictTable.size(); ++b) {
      const SeverityBand& band = kVerdictTable[b];
      const int top = yOf(std::min(band.highest, kTopScore)) - kScoreStep / 2;
      const int bottom = yOf(band.lowest) + kScoreStep / 2;
      page_ << "<rect x=\"" << std::to_string(kPlotLeft) << "\" y=\""
            << std::to_string(top) << "\" width=\""
            << std::to_string(kPlotRight - kPlotLeft) << "\" height=\""
            << std::to_string(bottom - top) << "\" fill=\""
            << kBandColours[b].stripe << "\"/><text x=\""
            << std::to_string(kPlotRight - 6) << "\" y=\""
            << std::to_string((top + bottom) / 2 + 5)
            << "\" text-anchor=\"end\">" << band.severity << "</text>\n";
    }
    for (int score = 0; score <= kTopScore; ++score) {
      page_ << "<line class=\"grid\" data-score=\"" << std::to_string(score)
            << "\" x1=\"" << std::to_string(kPlotLeft) << "\" x2=\""
            << std::to_string(kPlotRight) << "\" y1=\""
            << std::to_string(yOf(score)) << "\" y2=\""
            << std::to_string(yOf(score))
            << "\" stroke=\"#8a8a8a\" stroke-width=\"0.5\"/><text x=\""
            << std::to_string(kPlotLeft - 8) << "\" y=\""
            << std::to_string(yOf(score) + 5) << "\" text-anchor=\"end\">"
            << std::to_string(score) << "</text>\n";
    }
    const int axisY = yOf(0) + kScoreStep / 2;
    page_ << "<path d=\"M" << std::to_string(kPlotLeft) << " 10V"
          << std::to_string(axisY) << "H" << std::to_string(kPlotRight)
          << "\" fill=\"none\" stroke=\"#1b1b1b\"/>\n";
    page_ << "<text x=\"" << tenths(xOf(*dated.front())) << "\" y=\""
          << std::to_string(axisY + 20) << "\" text-anchor=\"middle\">"
          << typedForm(dated.front()->date) << "</text>\n";
    if (span != 0) {
      page_ << "<text x=\"" << tenths(xOf(*dated.back())) << "\" y=\""
            << std::to_string(axisY + 20) << "\" text-anchor=\"middle\">"
            << typedForm(dated.back()->date) << "</text>\n";
    }
    page_ << "<polyline fill=\"none\" stroke=\"#0b3d91\" stroke-width=\"2\" "
             "points=\"";
    for (std::size_t k = 0; k < dated.size(); ++k) {
      page_ << (k == 0 ? "" : " ") << tenths(xOf(*dated[k])) << ","
            << std::to_string(yOf(dated[k]->score));
    }
    page_ << "\"/>\n";
    for (const Assessment* a : dated) {
      const std::string x = tenths(xOf(*a));
      page_ << "<circle class=\"point\" cx=\"" << x << "\" cy=\""
            << std::to_string(yOf(a->score))
            << "\" r=\"5\" fill=\"#0b3d91\"/><text class=\"score\" x=\"" << x
            << "\" y=\"" << std::to_string(yOf(a->score) - 10)
            << "\" text-anchor=\"middle\">" << std::to_string(a->score)
            << "</text>\n";
    }
    page_ << "</svg>\n<figcaption>The dated scores of the table of "
             "assessments.</figcaption>\n</figure>\n";
  }

  Page page_;
  std::vector<Assessment> assessments_;
  std::map<ReportDigest, std::uint32_t> identities_;
  std::vector<Client> clients_;
  // Client indices in the page's order, once sorted.
  std::vector<std::uint32_t> order_;
  std::vector<std::string> undatedTexts_;
  // The problems' table rows, ready to write.
  std::string problems_;
};

}  // namespace

void appendHtmlText(std::string& out, std::string_view text) {
  // Controls are named first, as every format names them; the names hold
  // none of the characters that HTML escapes.
  for (const char c : withControlsNamed(text)) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
        break;
    }
  }
}

std::unique_ptr<ExportFormat> makeHtmlFormat(std::ostream& out) {
  return std::make_unique<HtmlFormat>(out);
}

}  // namespace voruvezirud
