// The page for people: the counts of the whole file, its problems, and each
// client's assessments with a chart of the score over time. The reports are
// grouped by client, so the page is written at the end, from a few numbers
// kept per report rather than the reports themselves.
#include "export/html/html.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "export/html/collation.h"
#include "export/format.h"
#include "export/report_fields.h"
#include "platform/sha256.h"
#include "platform/text.h"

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

// Typed words break anywhere, so that no name can widen the page; the
// page's own words break only where they must.
constexpr char kStyle[] =
    "body{font-family:\"DejaVu Sans\",\"Segoe UI\",Arial,sans-serif;"
    "color:#1b1b1b;background:#fff;max-width:75rem;margin:0 auto;"
    "padding:1rem;line-height:1.4;overflow-wrap:break-word}\n"
    "h1{font-size:1.5rem}h2{margin-top:2rem}bdi{overflow-wrap:anywhere}\n"
    "abbr.named{font-family:\"DejaVu Sans Mono\",Consolas,monospace;"
    "font-size:.85em;text-decoration:none;background:#fff3bf;color:#5c3c00;"
    "border:1px dashed #8a6d00;border-radius:3px;padding:0 .15em}\n"
    "table{border-collapse:collapse;margin:.5rem 0}"
    "caption{text-align:left;font-weight:bold;padding:.2rem 0}\n"
    "th,td{border:1px solid #8a8a8a;padding:.2rem .5rem;text-align:left;"
    "vertical-align:top}.n{text-align:right}\n"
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
    ".client{border-top:2px solid #555;margin-top:1.5rem}"
    ".change{font-weight:bold}\n"
    "@media (max-width:40rem){body{padding:.5rem}table{font-size:.8125rem}"
    "th,td{padding:.1rem .2rem}}\n"
    "@media print{body{max-width:none;padding:0;font-size:10pt}"
    "a{color:inherit;text-decoration:none}"
    ".client,.pair,table{break-inside:avoid;page-break-inside:avoid}"
    "h2,h3{break-after:avoid;page-break-after:avoid}}\n";

// The client chart's frame, in the SVG's own units: the score 0 to 11 runs
// up from kScoreBase, a step per point, and the assessments across the plot
// a slot each, at most kChartPoints of them, so that neither the points nor
// their labels nor the dates below them can meet. The frame is narrow enough
// that its 15-unit text stays over 10 pixels high in a 360-pixel window.
constexpr int kChartWidth = 440;
constexpr int kChartHeight = 312;
constexpr int kPlotLeft = 34;
constexpr int kPlotRight = 434;
constexpr std::size_t kChartPoints = 8;
constexpr int kScoreBase = 252;
constexpr int kScoreStep = 20;
constexpr int kTopScore = 11;
// The most incomplete interviews that a chart's caption names by their dates.
constexpr std::size_t kListedLeftOut = 3;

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
  // How many criteria have an answer: fewer than all when the interview's
  // input ended early, and then the score is only a partial count.
  std::uint8_t answered = 0;
};

// An incomplete interview's count of 'y' answers is no score: it is shown as
// a partial count, and counted, drawn and compared as no severity.
bool complete(const Assessment& a) { return a.answered == kCriterionCount; }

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
  const std::optional<CalendarDate> date = calendarDate(typed);
  return date ? date->key() : 0;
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

// A length in tenths as SVG takes it: "123" or "123.4".
std::string tenths(std::int64_t value) {
  std::string text = std::to_string(value / 10);
  if (value % 10 != 0) text += "." + std::to_string(value % 10);
  return text;
}

// Last name, then first name, by their letters as a reader expects them in
// a list; then the birth date, as a date when it is one, and the dates that
// are not after them; diacritics, case and the bytes decide only ties.
bool clientBefore(const Identity& a, const Identity& b) {
  for (int c : {collateLetters(lastNameOf(a), lastNameOf(b)),
                collateLetters(firstNameOf(a), firstNameOf(b))}) {
    if (c != 0) return c < 0;
  }
  const std::uint32_t x = dateNumber(bornOf(a));
  const std::uint32_t y = dateNumber(bornOf(b));
  if (x != y) return x != 0 && (y == 0 || x < y);
  for (int c : {collate(lastNameOf(a), lastNameOf(b)),
                collate(firstNameOf(a), firstNameOf(b)),
                collate(bornOf(a), bornOf(b))}) {
    if (c != 0) return c < 0;
  }
  return false;
}

constexpr char kNoVerdict[] = "no valid verdict";
// The severity tables' row for the incomplete interviews.
constexpr char kIncompleteRow[] = "incomplete interview";

const char* severityOf(const Assessment& a) {
  return a.band >= 0 ? kVerdictTable[static_cast<std::size_t>(a.band)].severity
                     : kNoVerdict;
}

// U+2068 and U+2069 in UTF-8.
constexpr char kFirstStrongIsolate[] = "\xE2\x81\xA8";
constexpr char kPopIsolate[] = "\xE2\x81\xA9";

// A character of a typed word that the page names rather than shows, and
// what it is.
struct Named {
  std::size_t length = 0;  // 0: not one of them
  char32_t code = 0;
  const char* kind = "";
};

// The UTF-8 sequences of the characters that are named: C0 and C1 controls,
// noncharacters (U+FDD0 to U+FDEF, and the last two of every plane), and
// the line and paragraph separators.
Named namedAt(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) {
    return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u;
  };
  const unsigned b0 = byte(0);
  if (b0 < 0x20 || b0 == 0x7F) return {1, b0, "control character"};
  if (b0 == 0xC2 && byte(1) >= 0x80 && byte(1) <= 0x9F) {
    return {2, byte(1), "control character"};
  }
  if (b0 == 0xEF && byte(1) == 0xB7 && byte(2) >= 0x90 && byte(2) <= 0xAF) {
    return {3, 0xFDD0 + (byte(2) - 0x90), "noncharacter"};
  }
  if (b0 == 0xEF && byte(1) == 0xBF && (byte(2) == 0xBE || byte(2) == 0xBF)) {
    return {3, 0xFFFE + (byte(2) - 0xBE), "noncharacter"};
  }
  if (b0 >= 0xF0 && b0 <= 0xF4 && (byte(1) & 0x0F) == 0x0F &&
      byte(2) == 0xBF && (byte(3) == 0xBE || byte(3) == 0xBF)) {
    const char32_t plane = (b0 & 0x07u) << 2 | (byte(1) >> 4 & 0x03u);
    return {4, plane << 16 | (0xFFFE + (byte(3) - 0xBE)), "noncharacter"};
  }
  if (b0 == 0xE2 && byte(1) == 0x80 && byte(2) == 0xA8) {
    return {3, 0x2028, "line separator"};
  }
  if (b0 == 0xE2 && byte(1) == 0x80 && byte(2) == 0xA9) {
    return {3, 0x2029, "paragraph separator"};
  }
  return {};
}

std::string hexDigits(char32_t value, int digits) {
  std::string text(static_cast<std::size_t>(digits), '0');
  for (int k = digits - 1; k >= 0; --k, value >>= 4) {
    text[static_cast<std::size_t>(k)] = hexDigit(value, true);
  }
  return text;
}

// \xHH for controls, as every format names them; \uHHHH or \UHHHHHHHH for
// the others.
std::string nameOf(const Named& named) {
  if (named.code < 0xA0) return "\\x" + hexDigits(named.code, 2);
  if (named.code <= 0xFFFF) return "\\u" + hexDigits(named.code, 4);
  return "\\U" + hexDigits(named.code, 8);
}

// What a direction control opens or closes, by its UTF-8 sequence: 'E' an
// embedding or override (U+202A, U+202B, U+202D, U+202E), 'P' its end
// (U+202C), 'I' an isolate (U+2066 to U+2068), 'Q' its end (U+2069).
char directionControlAt(std::string_view text, std::size_t i) {
  if (i + 2 >= text.size() || text[i] != '\xE2') return 0;
  const auto second = static_cast<unsigned char>(text[i + 1]);
  const auto third = static_cast<unsigned char>(text[i + 2]);
  if (second == 0x80 && third >= 0xAA && third <= 0xAE) {
    return third == 0xAC ? 'P' : 'E';
  }
  if (second == 0x81 && third >= 0xA6 && third <= 0xA9) {
    return third == 0xA9 ? 'Q' : 'I';
  }
  return 0;
}

// Appends a typed word escaped, its named characters named (in markup, or
// as plain text), and its direction controls balanced: a closing one with
// nothing of the word's own to close is left out, and whatever the word
// leaves open is closed at its end, so that it cannot end or reach past an
// isolate around it.
void appendWord(std::string& out, std::string_view text, bool markup) {
  std::string open;  // the word's open embeddings ('E') and isolates ('I')
  for (std::size_t i = 0; i < text.size();) {
    const Named named = namedAt(text, i);
    if (named.length != 0) {
      if (markup) {
        // Said by what it is, so that a screen reader too tells it from
        // the same text typed.
        const std::string what =
            std::string(named.kind) + " U+" +
            hexDigits(named.code, named.code > 0xFFFFF  ? 6
                                   : named.code > 0xFFFF ? 5
                                                         : 4);
        out += "<abbr class=\"named\" role=\"img\" title=\"" + what +
               "\" aria-label=\"" + what + "\">" + nameOf(named) + "</abbr>";
      } else {
        out += nameOf(named);
      }
      i += named.length;
      continue;
    }
    const char control = directionControlAt(text, i);
    if (control != 0) {
      bool keep = true;
      if (control == 'E' || control == 'I') {
        open += control;
      } else if (control == 'P') {
        keep = !open.empty() && open.back() == 'E';
        if (keep) open.pop_back();
      } else {
        const std::size_t isolate = open.rfind('I');
        keep = isolate != std::string::npos;
        if (keep) open.erase(isolate);
      }
      if (keep) out.append(text.substr(i, 3));
      i += 3;
      continue;
    }
    switch (text[i]) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += text[i]; break;
    }
    ++i;
  }
  for (auto k = open.rbegin(); k != open.rend(); ++k) {
    out += *k == 'E' ? "\xE2\x80\xAC" : "\xE2\x81\xA9";
  }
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
  Page& escaped(const std::string& word) {
    appendHtmlWord(text_, word);
    return spill();
  }
  // A typed word where no markup can go.
  Page& isolated(const std::string& word) {
    appendIsolatedText(text_, word);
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
      a.band = static_cast<int>(bandIndex(*report.band));
    }
    for (std::size_t k = 0; k < kCriterionCount; ++k) {
      if (record.answers[k] == 'y')
        a.yes |= static_cast<std::uint16_t>(1u << k);
    }
    a.answered = static_cast<std::uint8_t>(answeredCriteria(record));
    a.consistent = report.consistent;
    clients_[a.client].assessments.push_back(
        static_cast<std::uint32_t>(assessments_.size()));
    assessments_.push_back(a);
  }

  void problem(const SourcePlace& place, const std::string& sentence) override {
    problems_ += "<tr><td class=\"n\">" + std::to_string(place.line) +
                 "</td><td class=\"n\">" + std::to_string(place.offset) +
                 "</td><td>";
    appendHtmlWord(problems_, sentence);
    problems_ += "</td></tr>\n";
  }

  void finish(const ExportSummary& summary) override {
    sortClients();
    writeHead(summary);
    writeCounts(summary);
    writeProblems();
    writeIncomplete();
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
    page_.isolated(fileName) << "</title>\n<style>\n" << kStyle
                             << "</style>\n</head>\n<body>\n<main>\n"
                                "<h1>Assessments in ";
    page_.escaped(fileName) << "</h1>\n<p>" << summary.reports
                          << (summary.reports == 1 ? " report" : " reports");
    if (first != 0) {
      page_ << ", assessed from " << typedForm(first) << " to "
            << typedForm(last) << ".</p>\n";
    } else {
      page_ << "; no report has a valid assessment date.</p>\n";
    }
    writeDamageSummary(summary);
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
      page_ << "<p><strong>" << summary.damaged
            << (summary.damaged == 1 ? " damaged report" : " damaged reports")
            << " and " << summary.inconsistent
            << (summary.inconsistent == 1 ? " inconsistent report"
                                          : " inconsistent reports")
            << ": see <a href=\"#problems\">Damaged and inconsistent "
               "reports</a>.</strong></p>\n";
    }
    if (summary.incomplete == 0) return;
    const bool one = summary.incomplete == 1;
    page_ << "<p><strong>" << summary.incomplete
          << (one ? " incomplete report: its interview ended before every "
                    "criterion was answered, so it has no severity"
                  : " incomplete reports: their interviews ended before every "
                    "criterion was answered, so they have no severity")
          << ". See <a href=\"#incomplete\">Incomplete "
             "interviews</a>.</strong></p>\n";
  }

  void writeCounts(const ExportSummary& summary) {
    // Reports without a valid verdict line and incomplete ones have a row
    // each, so that the rows add up to the reports.
    std::uint64_t counted = summary.incomplete;
    for (std::uint64_t count : summary.perBand) counted += count;
    const std::uint64_t noVerdict =
        summary.reports > counted ? summary.reports - counted : 0;
    page_ << "<section aria-labelledby=\"severity\">\n"
             "<h2 id=\"severity\">Reports per severity</h2>\n"
             "<div class=\"pair\">\n<table>\n"
             "<caption>Reports per severity</caption>\n"
             "<tr><th scope=\"col\">Severity</th>"
             "<th scope=\"col\" class=\"n\">Reports</th></tr>\n";
    for (std::size_t b = 0; b < kVerdictTable.size(); ++b) {
      page_ << "<tr><td>" << kVerdictTable[b].severity << "</td><td class=\"n\">"
            << summary.perBand[b] << "</td></tr>\n";
    }
    page_ << "<tr><td>" << kNoVerdict << "</td><td class=\"n\">" << noVerdict
          << "</td></tr>\n<tr><td>" << kIncompleteRow << "</td><td class=\"n\">"
          << summary.incomplete
          << "</td></tr>\n<tr><th scope=\"row\">all reports</th>"
             "<td class=\"n\">"
          << summary.reports << "</td></tr>\n</table>\n<figure>\n";
    writeSeverityBars(summary, noVerdict);
    page_ << "<figcaption>The same numbers as the table of reports per "
             "severity.</figcaption>\n</figure>\n</div>\n";
    writeMonths();
    page_ << "</section>\n";
  }

  // Horizontal bars, the longest the largest count, with a grey one for the
  // reports without a valid verdict and a violet one for incomplete ones.
  void writeSeverityBars(const ExportSummary& summary, std::uint64_t noVerdict) {
    constexpr int kBarLeft = 176;
    constexpr int kBarLength = 190;
    constexpr int kRow = 32;
    std::vector<std::tuple<const char*, std::uint64_t, const char*>> bars;
    for (std::size_t b = 0; b < kVerdictTable.size(); ++b) {
      bars.emplace_back(kVerdictTable[b].severity, summary.perBand[b],
                        kBandColours[b].bar);
    }
    bars.emplace_back(kNoVerdict, noVerdict, "#6b6b6b");
    bars.emplace_back(kIncompleteRow, summary.incomplete, "#6a3d9a");
    std::uint64_t most = 0;
    for (const auto& bar : bars) most = std::max(most, std::get<1>(bar));
    const int height = 12 + kRow * static_cast<int>(bars.size());
    page_ << "<svg viewBox=\"0 0 440 " << std::to_string(height)
          << "\" role=\"img\" aria-labelledby=\"severity-chart\">\n"
             "<title id=\"severity-chart\">Bar chart of the reports per "
             "severity</title>\n";
    for (std::size_t b = 0; b < bars.size(); ++b) {
      const auto& [name, count, colour] = bars[b];
      const int top = 8 + kRow * static_cast<int>(b);
      const std::int64_t length =
          most == 0 ? 0
                    : static_cast<std::int64_t>(
                          (count * kBarLength * 10 + most / 2) / most);
      page_ << "<text x=\"" << std::to_string(kBarLeft - 8) << "\" y=\""
            << std::to_string(top + 16) << "\" text-anchor=\"end\">" << name
            << "</text>"
            << "<rect class=\"bar\" x=\"" << std::to_string(kBarLeft)
            << "\" y=\"" << std::to_string(top) << "\" width=\""
            << tenths(length) << "\" height=\"22\" fill=\"" << colour << "\"/>"
            << "<text x=\"" << tenths(kBarLeft * 10 + length + 60) << "\" y=\""
            << std::to_string(top + 16) << "\">" << count << "</text>\n";
    }
    page_ << "</svg>\n";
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
    for (const Assessment& a : assessments_) {
      Row& row = a.date == 0 ? undated : months[a.date / 100];
      ++row[!complete(a)  ? kIncompleteColumn
            : a.band >= 0 ? static_cast<std::size_t>(a.band)
                          : kNoVerdictColumn];
      ++row[kAllColumn];
    }
    page_ << "<table>\n<caption>Reports per month of assessment and "
             "severity</caption>\n<tr><th scope=\"col\">Month</th>";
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
        apartRows[k] += (apartRows[k].empty() ? "" : ", ") + label + " " +
                        std::to_string(count);
        apartCounts[k] += count;
      }
    };
    for (const auto& [month, row] : months) {
      // The year in four digits, as typed: "January 0010", not "January 10".
      writeRow(std::string(kMonthNames[month % 100 - 1]) + " " +
                   twoDigits(month / 10000) + twoDigits(month / 100 % 100),
               row);
    }
    if (undated[kAllColumn] > 0) writeRow("date not a valid date", undated);
    page_ << "</table>\n";
    constexpr const char* kApartWords[2][2] = {
        {" report without a valid verdict", " reports without a valid verdict"},
        {" incomplete report", " incomplete reports"}};
    for (std::size_t k = 0; k < apartRows.size(); ++k) {
      if (apartCounts[k] == 0) continue;
      page_ << "<p>Besides the severities, \"all\" counts the "
            << apartCounts[k] << kApartWords[k][apartCounts[k] == 1 ? 0 : 1]
            << ": " << apartRows[k] << ".</p>\n";
    }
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

  // Each incomplete interview in the file's order, with what it has and a
  // link to its client, so that none passes unseen for an assessment.
  void writeIncomplete() {
    page_ << "<section aria-labelledby=\"incomplete\">\n"
             "<h2 id=\"incomplete\">Incomplete interviews</h2>\n";
    std::vector<std::uint32_t> rankOf(clients_.size());
    for (std::uint32_t rank = 0; rank < order_.size(); ++rank) {
      rankOf[order_[rank]] = rank;
    }
    bool any = false;
    for (const Assessment& a : assessments_) {
      if (complete(a)) continue;
      if (!any) {
        page_ << "<p>The input of these interviews ended before every "
                 "criterion was answered. Their counts of 'y' answers are "
                 "partial, not scores: they are counted in no severity and "
                 "left out of each client's chart and change.</p>\n<table>\n"
                 "<caption>Incomplete interviews in the file's order</caption>"
                 "\n<tr><th scope=\"col\" class=\"n\">Report</th>"
                 "<th scope=\"col\">Date</th><th scope=\"col\">Client</th>"
                 "<th scope=\"col\">Answered</th>"
                 "<th scope=\"col\">Criteria answered yes</th></tr>\n";
        any = true;
      }
      page_ << "<tr><td class=\"n\">" << a.number << "</td><td>";
      writeDate(a);
      page_ << "</td><td><a href=\"#client-"
            << std::to_string(rankOf[a.client] + 1) << "\">";
      writeName(clients_[a.client].identity);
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

  // Each name in an isolate of its own, so that neither can turn the other
  // or the comma around.
  void writeName(const Identity& id) {
    page_.escaped(lastNameOf(id)) << ", ";
    page_.escaped(firstNameOf(id));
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
      page_ << "</a>, ";
      if (bornOf(client.identity).empty()) {
        page_ << "birth date not given";
      } else {
        page_ << "born ";
        page_.escaped(bornOf(client.identity));
      }
      const std::uint64_t incomplete = static_cast<std::uint64_t>(std::count_if(
          client.assessments.begin(), client.assessments.end(),
          [this](std::uint32_t k) { return !complete(assessments_[k]); }));
      page_ << ": " << static_cast<std::uint64_t>(client.assessments.size())
            << (client.assessments.size() == 1 ? " assessment"
                                               : " assessments");
      if (incomplete > 0) {
        page_ << ", " << incomplete
              << (client.assessments.size() == 1 ? " incomplete"
                                                 : " of them incomplete");
      }
      page_ << "</li>\n";
    }
    page_ << "</ol>\n</nav>\n</section>\n";
  }

  // A table's date, which may break before its year in a narrow window.
  void writeDate(const Assessment& a) {
    if (a.date != 0) {
      const std::string date = typedForm(a.date);
      page_ << date.substr(0, 6) << "<wbr>" << date.substr(6);
    } else {
      page_.escaped(undatedTexts_[a.typedDate]) << " (not a valid date)";
    }
  }

  void writeClient(std::size_t rank) {
    const Client& client = clients_[order_[rank]];
    const std::string id = "client-" + std::to_string(rank + 1);
    // Named by the birth date too: two clients may share their names.
    page_ << "<section class=\"client\" id=\"" << id << "\" aria-labelledby=\""
          << id << "-name " << id << "-born\">\n<h3 id=\"" << id << "-name\">";
    writeName(client.identity);
    page_ << "</h3>\n<p id=\"" << id << "-born\">";
    if (bornOf(client.identity).empty()) {
      page_ << "Birth date not given.";
    } else {
      page_ << "Born ";
      page_.escaped(bornOf(client.identity)) << ".";
    }
    page_ << "</p>\n<div class=\"pair\">\n";
    writeAssessments(client, id);
    // The chart and the change hold complete assessments only; the caption
    // names the dated incomplete ones that it leaves out.
    std::vector<const Assessment*> dated;
    std::vector<const Assessment*> leftOut;
    for (std::uint32_t k : client.assessments) {
      const Assessment& a = assessments_[k];
      if (a.date != 0) (complete(a) ? dated : leftOut).push_back(&a);
    }
    if (dated.size() >= 2) writeChart(client, id, dated, leftOut);
    page_ << "</div>\n";
    if (dated.size() >= 2) writeChange(dated);
    page_ << "</section>\n";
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

  // The change from the first dated assessment to the last, saying when
  // either shares its day with others, whose order is the file's.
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
    page_ << ".</p>\n";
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
      page_ << "</td><td class=\"n\">" << std::to_string(a.score);
      if (complete(a)) {
        page_ << "</td><td>" << severityOf(a);
      } else {
        page_ << " (partial count)</td><td>incomplete: "
              << std::to_string(a.answered) << " of "
              << std::to_string(kCriterionCount) << " answered";
      }
      page_ << (a.consistent ? "" : " (inconsistent)") << "</td><td>"
            << yesList(a) << "</td><td class=\"n\">" << a.number
            << "</td></tr>\n";
    }
    page_ << "</table>\n";
  }

  // The score of the last kChartPoints dated assessments, a slot each in
  // date order (same-day ones in the file's order, joined by a bracket under
  // one date), over the severity bands as stripes. Slots rather than a scale
  // of days: weekly assessments after years without any would otherwise
  // crowd into a sliver.
  void writeChart(const Client& client, const std::string& id,
                  const std::vector<const Assessment*>& all,
                  const std::vector<const Assessment*>& leftOut) {
    const std::size_t shown = std::min(all.size(), kChartPoints);
    const std::vector<const Assessment*> dated(
        all.end() - static_cast<std::ptrdiff_t>(shown), all.end());
    // Fewer points spread wider; kChartPoints of them still leave room for
    // a date.
    const std::int64_t slot =
        (kPlotRight - kPlotLeft) * 10 / static_cast<std::int64_t>(shown);
    // In tenths, the slots centred on the plot.
    const std::int64_t firstX = (kPlotLeft + kPlotRight) * 5 -
                                slot * static_cast<std::int64_t>(shown - 1) / 2;
    const auto xOf = [&](std::size_t k) {
      return firstX + slot * static_cast<std::int64_t>(k);
    };
    const auto yOf = [](int score) {
      return kScoreBase - kScoreStep * std::clamp(score, 0, kTopScore);
    };
    page_ << "<figure>\n<svg viewBox=\"0 0 " << std::to_string(kChartWidth)
          << " " << std::to_string(kChartHeight)
          << "\" role=\"img\" class=\"course\" aria-labelledby=\"" << id
          << "-chart\">\n<title id=\"" << id << "-chart\">Scores of ";
    page_.isolated(lastNameOf(client.identity)) << ", ";
    page_.isolated(firstNameOf(client.identity));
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
            << kBandColours[b].stripe << "\"/>\n";
    }
    for (int score = 0; score <= kTopScore; ++score) {
      page_ << "<line class=\"grid\" data-score=\"" << std::to_string(score)
            << "\" x1=\"" << std::to_string(kPlotLeft) << "\" x2=\""
            << std::to_string(kPlotRight) << "\" y1=\""
            << std::to_string(yOf(score)) << "\" y2=\""
            << std::to_string(yOf(score))
            << "\" stroke=\"#8a8a8a\" stroke-width=\"0.5\"/><text x=\""
            << std::to_string(kPlotLeft - 6) << "\" y=\""
            << std::to_string(yOf(score) + 5) << "\" text-anchor=\"end\">"
            << std::to_string(score) << "</text>\n";
    }
    const int axisY = yOf(0) + kScoreStep / 2;
    page_ << "<path d=\"M" << std::to_string(kPlotLeft) << " 10V"
          << std::to_string(axisY) << "H" << std::to_string(kPlotRight)
          << "\" fill=\"none\" stroke=\"#1b1b1b\"/>\n";
    writeChartDates(dated, xOf, axisY);
    page_ << "<polyline fill=\"none\" stroke=\"#0b3d91\" stroke-width=\"2\" "
             "points=\"";
    for (std::size_t k = 0; k < dated.size(); ++k) {
      page_ << (k == 0 ? "" : " ") << tenths(xOf(k)) << ","
            << std::to_string(yOf(dated[k]->score));
    }
    page_ << "\"/>\n";
    bool anyInconsistent = false;
    for (std::size_t k = 0; k < dated.size(); ++k) {
      const Assessment& a = *dated[k];
      const std::string x = tenths(xOf(k));
      const std::string y = std::to_string(yOf(a.score));
      if (a.consistent) {
        page_ << "<circle class=\"point\" cx=\"" << x << "\" cy=\"" << y
              << "\" r=\"5\" fill=\"#0b3d91\"/>";
      } else {
        // A hollow diamond: the report's stated score, which its answers
        // do not bear out.
        anyInconsistent = true;
        page_ << "<path class=\"point inconsistent\" d=\"M" << x << " "
              << std::to_string(yOf(a.score) - 7) << "l7 7-7 7-7-7z\" "
              << "fill=\"#fff\" stroke=\"#b3261e\" stroke-width=\"2.5\"/>";
      }
      // Off the axis, the label says which way: a slot has room for three
      // characters, not for nine digits.
      const std::string label = a.score > kTopScore ? ">11"
                                : a.score < 0       ? "<0"
                                                    : std::to_string(a.score);
      std::string escaped;
      appendHtmlText(escaped, label);
      page_ << "<text class=\"score\" x=\"" << x << "\" y=\""
            << std::to_string(yOf(a.score) - 11)
            << "\" text-anchor=\"middle\">" << escaped << "</text>\n";
    }
    page_ << "</svg>\n<figcaption>";
    writeChartCaption(all, dated, leftOut, anyInconsistent);
    page_ << "</figcaption>\n</figure>\n";
  }

  // Under the axis, each day's date once, under its point or centred under
  // a bracket that joins the points of one day.
  template <typename XOf>
  void writeChartDates(const std::vector<const Assessment*>& dated,
                       const XOf& xOf, int axisY) {
    for (std::size_t k = 0; k < dated.size();) {
      std::size_t end = k + 1;
      while (end < dated.size() && dated[end]->date == dated[k]->date) ++end;
      const std::int64_t left = xOf(k);
      const std::int64_t right = xOf(end - 1);
      if (end - k > 1) {
        page_ << "<path class=\"same-day\" d=\"M" << tenths(left) << " "
              << std::to_string(axisY + 3) << "v6H" << tenths(right) << "v-6\" "
              << "fill=\"none\" stroke=\"#1b1b1b\" stroke-width=\"1.5\"/>\n";
      }
      const std::string date = typedForm(dated[k]->date);
      const std::string x = tenths((left + right) / 2);
      page_ << "<text class=\"date\" x=\"" << x << "\" y=\""
            << std::to_string(axisY + 26) << "\" text-anchor=\"middle\">"
            << date.substr(0, 5) << "<tspan x=\"" << x << "\" dy=\"17\">"
            << date.substr(6) << "</tspan></text>\n";
      k = end;
    }
  }

  // What the chart shows and how, in words: which assessments, that the
  // slots are not to scale in time, the same-day brackets, the incomplete
  // interviews left out, and the legend.
  void writeChartCaption(const std::vector<const Assessment*>& all,
                         const std::vector<const Assessment*>& dated,
                         const std::vector<const Assessment*>& leftOut,
                         bool anyInconsistent) {
    bool sameDays = false;
    for (std::size_t k = 1; k < dated.size(); ++k) {
      sameDays = sameDays || dated[k]->date == dated[k - 1]->date;
    }
    if (dated.size() == all.size()) {
      page_ << "The " << static_cast<std::uint64_t>(all.size())
            << " dated scores of the table of assessments";
    } else {
      const std::size_t earlier = all.size() - dated.size();
      page_ << "The last " << static_cast<std::uint64_t>(dated.size())
            << " of the " << static_cast<std::uint64_t>(all.size())
            << " dated scores of the table of assessments; the "
            << static_cast<std::uint64_t>(earlier) << " earlier ones, from "
            << typedForm(all.front()->date) << " to "
            << typedForm(all[earlier - 1]->date) << ", are in the table only";
    }
    page_ << ", one step each in date order, not to scale in time.";
    if (sameDays) {
      page_ << " A bracket under the axis joins the assessments of one day, "
               "in the file's order.";
    }
    if (!leftOut.empty()) {
      const bool one = leftOut.size() == 1;
      if (leftOut.size() > kListedLeftOut) {
        // Named by their span, as the earlier ones are: a caption of a
        // hundred dates would hide the rest of it.
        page_ << " Left out: the " << static_cast<std::uint64_t>(leftOut.size())
              << " incomplete interviews from "
              << typedForm(leftOut.front()->date) << " to "
              << typedForm(leftOut.back()->date);
      } else {
        page_ << (one ? " Left out: the incomplete interview of "
                      : " Left out: the incomplete interviews of ");
        for (std::size_t k = 0; k < leftOut.size(); ++k) {
          page_ << (k == 0 ? "" : ", ") << typedForm(leftOut[k]->date);
        }
      }
      page_ << (one ? ", whose count of 'y' answers is partial, not a score."
                    : ", whose counts of 'y' answers are partial, not "
                      "scores.");
    }
    page_ << "<ul class=\"legend\">";
    for (std::size_t b = 0; b < kVerdictTable.size(); ++b) {
      const SeverityBand& band = kVerdictTable[b];
      page_ << "<li><span class=\"key\" style=\"background:"
            << kBandColours[b].stripe << "\"></span>" << band.severity << " "
            << std::to_string(band.lowest) << "&#8211;"
            << std::to_string(band.highest) << "</li>";
    }
    page_ << "<li><span class=\"key point\"></span>score</li>";
    if (anyInconsistent) {
      page_ << "<li><span class=\"key inconsistent\"></span>inconsistent "
               "report: the score it states</li>";
    }
    page_ << "</ul>";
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
  appendWord(out, text, /*markup=*/false);
}

void appendHtmlWord(std::string& out, std::string_view word) {
  out += "<bdi>";
  appendWord(out, word, /*markup=*/true);
  out += "</bdi>";
}

void appendIsolatedText(std::string& out, std::string_view word) {
  out += kFirstStrongIsolate;
  appendWord(out, word, /*markup=*/false);
  out += kPopIsolate;
}

std::unique_ptr<ExportFormat> makeHtmlFormat(std::ostream& out) {
  return std::make_unique<HtmlFormat>(out);
}

}  // namespace voruvezirud
