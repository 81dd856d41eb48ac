// The page's charts: the reports per severity as bars, and each client's
// course of scores over the severity bands, to scale in time.
#include "export/html/chart.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "export/html/client_words.h"
#include "report/scoring.h"

namespace voruvezirud {
namespace {

// Fills and outlines per band of the verdict table, in its order. The
// stripes darken band by band (each at least 1.25 times darker than the one
// below it), so that they stay apart in greyscale, and dark text on the
// darkest still reads at over 4.5:1; their names stand beside them too.
struct BandColours {
  Literal stripe;
  Literal bar;
};
constexpr BandColours kBandColours[] = {
    {"#f4faf4", "#2e7d32"},
    {"#f7df85", "#b08800"},
    {"#eda66a", "#c75b00"},
    {"#d9737c", "#b3261e"},
};
static_assert(std::size(kBandColours) == std::tuple_size<VerdictTable>::value,
              "a colour for each band");

// The client chart's frame, in the SVG's own units: the score 0 to 11 runs
// up from kScoreBase, a step per point; time runs across the plot, with the
// bands' names to its right. The frame is narrow enough that its text stays
// over 10 pixels high in a 360-pixel window.
constexpr int kChartWidth = 440;
constexpr int kChartHeight = 312;
constexpr int kPlotLeft = 34;
constexpr int kPlotRight = 362;
// Room at each end of the plot, so that the first and last points and
// their dates stay inside it.
constexpr int kPlotPad = 22;
constexpr int kScoreBase = 252;
constexpr int kScoreStep = 20;
constexpr int kTopScore = 11;
// A gap of a year or more between two assessments is shortened to
// kGapWidth units, marked on the axis with its length and left as a break
// in the line: one assessment years before weekly ones would otherwise
// crowd them into a sliver, and a line across years would read as a trend.
// Shorter gaps stay to scale, so that a client seen twice a year is a line.
constexpr std::int64_t kLongGapDays = 365;
constexpr std::int64_t kGapWidth = 48;
// Assessments of one day stand this far apart, in tenths of a unit.
constexpr std::int64_t kSameDayStep = 100;
// Labels under the axis and above the points need this much room, in
// tenths, to stay apart.
constexpr std::int64_t kDateLabelRoom = 480;
constexpr std::int64_t kScoreLabelRoom = 220;
// The most incomplete interviews that a chart's caption names by their dates.
constexpr std::size_t kListedLeftOut = 3;
// Below the dates, a line for the gaps' lengths when there are any.
constexpr int kGapLabelLine = 66;

// A long gap's length in words: months under two years, else years.
std::string gapLength(std::int64_t days) {
  const std::int64_t months = (days * 100 + 1522) / 3044;  // 30.44 days
  if (months < 24) return std::to_string(months) + " months";
  return std::to_string((days * 100 + 18262) / 36525) + " years";
}

int yOf(int score) {
  return kScoreBase - kScoreStep * std::clamp(score, 0, kTopScore);
}

// Where each assessment stands across the plot, in tenths of a unit, and
// where the line breaks: the days to scale, each long gap shortened to
// kGapWidth, and the assessments of one day side by side.
struct Layout {
  std::vector<std::int64_t> x;
  // Where each assessment's day stands, before those of one day move apart.
  std::vector<std::int64_t> dayX;
  // Indices where a new stretch of the line starts after a long gap.
  std::vector<std::size_t> breaks;
  // The middle of each shortened gap, for its mark on the axis, and its
  // length in days.
  std::vector<std::int64_t> gapMarks;
  std::vector<std::int64_t> gapDays;
  // Where the page's date stands, after the last assessment.
  std::int64_t pageX = 0;
};

// The assessments' places, and the page's date after them, as the last day
// of the scale.
Layout layOut(const std::vector<const Assessment*>& dated,
              std::uint32_t pageDate) {
  Layout layout;
  std::vector<std::int64_t> days;
  for (const Assessment* a : dated) days.push_back(dayNumber(a->date));
  days.push_back(std::max(days.back(), dayNumber(pageDate)));
  std::int64_t spanned = 0;
  for (std::size_t k = 1; k < days.size(); ++k) {
    const std::int64_t gap = days[k] - days[k - 1];
    if (gap >= kLongGapDays) {
      layout.gapDays.push_back(gap);
      layout.breaks.push_back(k);
    } else {
      spanned += gap;
    }
  }
  const std::int64_t gaps = static_cast<std::int64_t>(layout.breaks.size());
  const std::int64_t width =
      std::int64_t{kPlotRight - kPlotLeft - 2 * kPlotPad} * 10;
  // Gaps take at most half the plot.
  const std::int64_t gapWidth =
      gaps == 0 ? 0 : std::min(kGapWidth * 10, width / 2 / gaps);
  const std::int64_t forDays = width - gapWidth * gaps;
  // Stretches of a single day share out the room when no day is spanned.
  const std::int64_t perStretch = spanned == 0 ? forDays / (gaps + 1) : 0;
  std::int64_t x = std::int64_t{kPlotLeft + kPlotPad} * 10 + perStretch / 2;
  std::size_t nextBreak = 0;
  for (std::size_t k = 0; k < days.size(); ++k) {
    if (nextBreak < layout.breaks.size() && layout.breaks[nextBreak] == k) {
      layout.gapMarks.push_back(x + perStretch / 2 + gapWidth / 2);
      x += perStretch + gapWidth;
      ++nextBreak;
    } else if (k > 0 && spanned > 0) {
      x += forDays * (days[k] - days[k - 1]) / spanned;
    }
    layout.x.push_back(x);
  }
  layout.pageX = layout.x.back();
  layout.x.pop_back();
  days.pop_back();
  layout.dayX = layout.x;
  // Same-day assessments side by side around their day, in the file's
  // order.
  for (std::size_t k = 0; k < days.size();) {
    std::size_t end = k + 1;
    while (end < days.size() && days[end] == days[k]) ++end;
    const std::int64_t first =
        layout.x[k] - kSameDayStep * static_cast<std::int64_t>(end - k - 1) / 2;
    for (std::size_t j = k; j < end; ++j) {
      layout.x[j] = first + kSameDayStep * static_cast<std::int64_t>(j - k);
    }
    k = end;
  }
  return layout;
}

// The bands as stripes, each named on the right, and the score's grid and
// labels on the left.
void writeChartFrame(Page& page) {
  for (std::size_t b = 0; b < kVerdictTable.size(); ++b) {
    const SeverityBand& band = kVerdictTable[b];
    const int top = yOf(std::min(band.highest, kTopScore)) - kScoreStep / 2;
    const int bottom = yOf(band.lowest) + kScoreStep / 2;
    page << "<rect x=\"";
    page.number(kPlotLeft) << "\" y=\"";
    page.number(top) << "\" width=\"";
    page.number(kPlotRight - kPlotLeft) << "\" height=\"";
    page.number(bottom - top) << "\" fill=\"" << kBandColours[b].stripe
                              << "\" stroke=\"#595959\"/><text "
                                 "class=\"band\" x=\"";
    page.number(kPlotRight + 4) << "\" y=\"";
    page.number((top + bottom) / 2 + 5) << "\">";
    page.text(band.severity) << "</text>\n";
  }
  // The scores of one digit are one text, "0123456789", a position for each
  // digit (each anchored at its own end), and 10 and 11 one text each: a page
  // of 5,000 charts took 0.15 GB less to print its caseload alone than with a
  // text per score, as the browser keeps every chart's texts even when hidden.
  Markup grid;
  Markup digits;
  Markup xs;
  Markup ys;
  Markup tens;
  for (int score = 0; score <= kTopScore; ++score) {
    grid << "M";
    grid.number(kPlotLeft) << " ";
    grid.number(yOf(score)) << "H";
    grid.number(kPlotRight);
    const int x = kPlotLeft - 6;
    const int y = yOf(score) + 5;
    if (score < 10) {
      digits.number(score);
      xs.either(score == 0, "", " ").number(x);
      ys.either(score == 0, "", " ").number(y);
    } else {
      tens << "<text class=\"tick\" data-score=\"";
      tens.number(score) << "\" x=\"";
      tens.number(x) << "\" y=\"";
      tens.number(y) << "\" text-anchor=\"end\">";
      tens.number(score) << "</text>";
    }
  }
  page << "<text class=\"tick digits\" x=\"" << xs << "\" y=\"" << ys
       << "\" text-anchor=\"end\">" << digits << "</text>" << tens
       << "\n<path d=\"" << grid
       << "\" stroke=\"#8a8a8a\" stroke-width=\"0.5\"/>\n";
}

// A date that may be labelled under the axis, where it stands.
struct DateLabel {
  std::int64_t x;
  std::string date;
};

// The dates that may be labelled: the first and last day of each stretch
// of the line and the first of each year within it, then the page's date,
// which on the last assessment's day is that day's label.
std::vector<DateLabel> axisDates(const std::vector<const Assessment*>& dated,
                                 const Layout& layout, std::uint32_t pageDate) {
  std::vector<DateLabel> labels;
  std::size_t stretch = 0;
  for (std::size_t k = 0; k < dated.size(); ++k) {
    const bool starts = k == 0 || (stretch < layout.breaks.size() &&
                                   layout.breaks[stretch] == k);
    if (starts && k > 0) ++stretch;
    const bool ends =
        k + 1 == dated.size() ||
        (stretch < layout.breaks.size() && layout.breaks[stretch] == k + 1);
    const bool newYear = k > 0 && !starts &&
                         yearOf(dated[k]->date) != yearOf(dated[k - 1]->date);
    if (starts || ends || newYear) {
      labels.push_back({layout.dayX[k], typedForm(dated[k]->date)});
    }
  }
  if (labels.back().x == layout.pageX) labels.pop_back();
  labels.push_back({layout.pageX, typedForm(pageDate)});
  return labels;
}

// The labels that have room, left to right, each as far from the one
// before as its text needs; the page's date, the last, always, those
// before it giving way.
std::vector<std::size_t> labelsWithRoom(const std::vector<DateLabel>& labels) {
  std::vector<std::size_t> shown;
  for (std::size_t k = 0; k < labels.size(); ++k) {
    const bool last = k + 1 == labels.size();
    while (last && !shown.empty() &&
           labels[k].x - labels[shown.back()].x < kDateLabelRoom) {
      shown.pop_back();
    }
    if (shown.empty() ||
        labels[k].x - labels[shown.back()].x >= kDateLabelRoom) {
      shown.push_back(k);
    }
  }
  return shown;
}

// The dates with room under the axis (the rest are in the table), each
// broken before its year.
void writeDateLabels(Page& page, const std::vector<DateLabel>& labels,
                     int axisY) {
  for (std::size_t k : labelsWithRoom(labels)) {
    const auto& [x, date] = labels[k];
    page << "<text class=\"date";
    page.either(k + 1 == labels.size(), " page-date", "") << "\" x=\"";
    page.tenths(x) << "\" y=\"";
    page.number(axisY + 26) << "\" text-anchor=\"middle\">";
    page.text(date.substr(0, 5)) << "<tspan x=\"";
    page.tenths(x) << "\" dy=\"17\">";
    page.text(date.substr(6)) << "</tspan></text>\n";
  }
}

// A bracket under the assessments of each day of more than one.
void writeSameDayBrackets(Page& page,
                          const std::vector<const Assessment*>& dated,
                          const Layout& layout, int axisY) {
  for (std::size_t k = 0; k < dated.size();) {
    std::size_t end = k + 1;
    while (end < dated.size() && dated[end]->date == dated[k]->date) ++end;
    if (end - k > 1) {
      page << "<path class=\"same-day\" d=\"M";
      page.tenths(layout.x[k]) << " ";
      page.number(axisY + 3) << "v6H";
      page.tenths(layout.x[end - 1])
          << "v-6\" fill=\"none\" stroke=\"#1b1b1b\" stroke-width=\"1.5\"/>\n";
    }
    k = end;
  }
}

// A mark on each shortened gap, and its length below the dates where it
// has room (the caption has all).
void writeGapMarks(Page& page, const Layout& layout, int axisY) {
  std::int64_t lastLabel = -kDateLabelRoom * 10;
  for (std::size_t g = 0; g < layout.gapMarks.size(); ++g) {
    const std::int64_t mark = layout.gapMarks[g];
    page << "<path class=\"gap\" d=\"M";
    page.tenths(mark - 60) << " ";
    page.number(axisY + 6) << "l6-12m4 12 6-12\" stroke=\"#1b1b1b\" "
                              "stroke-width=\"2\"/>\n";
    if (mark - lastLabel < kDateLabelRoom * 3 / 2) continue;
    lastLabel = mark;
    page << "<text class=\"gap-length\" x=\"";
    page.tenths(mark) << "\" y=\"";
    page.number(axisY + kGapLabelLine) << "\" text-anchor=\"middle\">";
    page.text(gapLength(layout.gapDays[g])) << "</text>\n";
  }
}

// Under the axis: the dates with room for their labels, a bracket under
// the assessments of one day and a mark on each shortened gap; across the
// bands, a dashed line at the page's date.
void writeTimeAxis(Page& page, const std::vector<const Assessment*>& dated,
                   const Layout& layout, int axisY, std::uint32_t pageDate) {
  writeDateLabels(page, axisDates(dated, layout, pageDate), axisY);
  writeSameDayBrackets(page, dated, layout, axisY);
  writeGapMarks(page, layout, axisY);
  page << "<path class=\"page-date\" d=\"M";
  page.tenths(layout.pageX) << " ";
  page.number(yOf(kTopScore) - kScoreStep / 2) << "V";
  page.number(axisY) << "\" stroke=\"#1b1b1b\" stroke-width=\"1.5\" "
                        "stroke-dasharray=\"4 3\"/>\n";
}

// Whether the point at k stands far enough from its neighbours for a
// label with its score.
bool roomForScore(const Layout& layout, std::size_t k) {
  return (k == 0 || layout.x[k] - layout.x[k - 1] >= kScoreLabelRoom) &&
         (k + 1 == layout.x.size() ||
          layout.x[k + 1] - layout.x[k] >= kScoreLabelRoom);
}

// Whether every point has its label.
bool roomForScores(const Layout& layout) {
  for (std::size_t k = 0; k < layout.x.size(); ++k) {
    if (!roomForScore(layout, k)) return false;
  }
  return true;
}

// The line through the points, broken at each shortened gap, and the
// points, each labelled with its score where there is room for it.
void writePoints(Page& page, const std::vector<const Assessment*>& dated,
                 const Layout& layout, bool& anyInconsistent) {
  std::size_t stretch = 0;
  page << "<path fill=\"none\" stroke=\"#0b3d91\" stroke-width=\"2\" d=\"";
  for (std::size_t k = 0; k < dated.size(); ++k) {
    const bool starts = k == 0 || (stretch < layout.breaks.size() &&
                                   layout.breaks[stretch] == k);
    if (starts && k > 0) ++stretch;
    page.either(starts, "M", "L").tenths(layout.x[k]) << " ";
    page.number(yOf(dated[k]->score));
  }
  page << "\"/>\n";
  for (std::size_t k = 0; k < dated.size(); ++k) {
    const Assessment& a = *dated[k];
    if (a.consistent) {
      page << "<circle class=\"point\" cx=\"";
      page.tenths(layout.x[k]) << "\" cy=\"";
      page.number(yOf(a.score)) << "\" r=\"4\" fill=\"#0b3d91\"/>";
    } else {
      // A hollow diamond: the report's stated score, which its answers
      // do not bear out.
      anyInconsistent = true;
      page << "<path class=\"point inconsistent\" d=\"M";
      page.tenths(layout.x[k]) << " ";
      page.number(yOf(a.score) - 7)
          << "l7 7-7 7-7-7z\" fill=\"#fff\" stroke=\"#b3261e\" "
             "stroke-width=\"2.5\"/>";
    }
    if (roomForScore(layout, k)) {
      // Off the axis, the label says which way: there is room for three
      // characters, not for nine digits.
      page << "<text class=\"score\" x=\"";
      page.tenths(layout.x[k]) << "\" y=\"";
      page.number(yOf(a.score) - 11) << "\" text-anchor=\"middle\">";
      if (a.score > kTopScore) {
        page.text(">11");
      } else if (a.score < 0) {
        page.text("<0");
      } else {
        page.number(a.score);
      }
      page << "</text>";
    }
    page << "\n";
  }
}

// Which assessments the chart holds, and its scale of time: to the page's
// date, with each shortened gap's length.
void writeChartScale(Page& page, const History& history,
                     const std::vector<const Assessment*>& dated,
                     const Layout& layout) {
  page << "All ";
  page.count(dated.size()) << " scored assessments of the table, from ";
  page.text(typedForm(dated.front()->date)) << " to ";
  page.text(typedForm(dated.back()->date)) << ", to scale in time";
  page << ", up to the page's date ";
  page.text(typedForm(history.settings().date))
      << ", which the dashed line marks";
  if (layout.gapDays.empty()) return;
  page << "; each gap of a year or more is shortened, marked // on the "
          "axis and left as a break in the line (";
  for (std::size_t g = 0; g < layout.gapDays.size(); ++g) {
    page.either(g == 0, "", ", ").text(gapLength(layout.gapDays[g]));
  }
  page << ")";
}

// The assessments of implausible dates, named by their dates as typed (a
// date that is no date is the reason), the first few of them.
void writeImplausibleLeftOut(
    Page& page, const History& history,
    const std::vector<const Assessment*>& implausible) {
  if (implausible.empty()) return;
  page << " Left out for an implausible date: ";
  for (std::size_t k = 0; k < implausible.size(); ++k) {
    if (k == kListedLeftOut) {
      page << " and ";
      page.count(implausible.size() - k) << " more";
      break;
    }
    page.either(k == 0, "", ", ");
    if (implausible[k]->date == 0) {
      page.escaped(history.undatedText(*implausible[k]))
          << " (not a calendar date)";
    } else {
      page.text(typedForm(implausible[k]->date));
    }
  }
  page << " (see the table).";
}

// The incomplete interviews, named by their dates, or by their span when
// there are more than a few: a caption of a hundred dates would hide the
// rest of it.
void writeIncompleteLeftOut(Page& page,
                            const std::vector<const Assessment*>& leftOut) {
  if (leftOut.empty()) return;
  const bool one = leftOut.size() == 1;
  if (leftOut.size() > kListedLeftOut) {
    page << " Left out: the ";
    page.count(leftOut.size()) << " incomplete interviews from ";
    page.text(typedForm(leftOut.front()->date)) << " to ";
    page.text(typedForm(leftOut.back()->date));
  } else {
    page.either(one, " Left out: the incomplete interview of ",
                " Left out: the incomplete interviews of ");
    for (std::size_t k = 0; k < leftOut.size(); ++k) {
      page.either(k == 0, "", ", ").text(typedForm(leftOut[k]->date));
    }
  }
  page.either(one, ", whose count of 'y' answers is partial, not a score.",
              ", whose counts of 'y' answers are partial, not scores.");
}

// The bands' colours with their scores, the point, and the diamond of an
// inconsistent report where the chart has one.
void writeLegend(Page& page, bool anyInconsistent) {
  page << "<ul class=\"legend\">";
  for (std::size_t b = 0; b < kVerdictTable.size(); ++b) {
    const SeverityBand& band = kVerdictTable[b];
    page << "<li><span class=\"key\" style=\"background:"
         << kBandColours[b].stripe << "\"></span>";
    page.text(band.severity) << " ";
    page.number(band.lowest) << "&#8211;";
    page.number(band.highest) << "</li>";
  }
  page << "<li><span class=\"key point\"></span>score</li>";
  if (anyInconsistent) {
    page << "<li><span class=\"key inconsistent\"></span>inconsistent "
            "report: the score it states</li>";
  }
  page << "</ul>";
}

// What the chart shows and how, in words: which assessments, the scale of
// time and its shortened gaps, the points without a label, those left out
// for an implausible date, the same-day brackets, the incomplete
// interviews left out, and the legend.
void writeChartCaption(Page& page, const History& history,
                       const std::vector<const Assessment*>& dated,
                       const Layout& layout,
                       const std::vector<const Assessment*>& leftOut,
                       const std::vector<const Assessment*>& implausible,
                       bool labelled, bool anyInconsistent) {
  writeChartScale(page, history, dated, layout);
  page.either(labelled, ".",
              ". The points too close to each other for a label "
              "have their scores in the table.");
  writeImplausibleLeftOut(page, history, implausible);
  bool sameDays = false;
  for (std::size_t k = 1; k < dated.size(); ++k) {
    sameDays = sameDays || dated[k]->date == dated[k - 1]->date;
  }
  if (sameDays) {
    page << " A bracket under the axis joins the assessments of one day, "
            "in the file's order.";
  }
  writeIncompleteLeftOut(page, leftOut);
  writeLegend(page, anyInconsistent);
}

}  // namespace

// Horizontal bars, the longest the largest count, with a grey one for the
// reports without a valid verdict and a violet one for incomplete ones.
void writeSeverityBars(Page& page, const ExportSummary& summary,
                       std::uint64_t noVerdict) {
  constexpr int kBarLeft = 176;
  constexpr int kBarLength = 190;
  constexpr int kRow = 32;
  std::vector<std::tuple<const char*, std::uint64_t, Literal>> bars;
  for (std::size_t b = 0; b < kVerdictTable.size(); ++b) {
    bars.emplace_back(kVerdictTable[b].severity, summary.perBand[b],
                      kBandColours[b].bar);
  }
  bars.emplace_back(kNoVerdict, noVerdict, "#6b6b6b");
  bars.emplace_back(kIncompleteRow, summary.incomplete, "#6a3d9a");
  std::uint64_t most = 0;
  for (const auto& bar : bars) most = std::max(most, std::get<1>(bar));
  const int height = 12 + kRow * static_cast<int>(bars.size());
  page << "<svg viewBox=\"0 0 440 ";
  page.number(height)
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
    page << "<text x=\"";
    page.number(kBarLeft - 8) << "\" y=\"";
    page.number(top + 16) << "\" text-anchor=\"end\">";
    page.text(name) << "</text><rect class=\"bar\" x=\"";
    page.number(kBarLeft) << "\" y=\"";
    page.number(top) << "\" width=\"";
    page.tenths(length) << "\" height=\"22\" fill=\"" << colour
                        << "\"/><text x=\"";
    page.tenths(std::int64_t{kBarLeft} * 10 + length + 60) << "\" y=\"";
    page.number(top + 16) << "\">";
    page.count(count) << "</text>\n";
  }
  page << "</svg>\n";
}

// Every scored assessment over the severity bands as stripes, on a scale of
// days whose long gaps are shortened.
void writeCourseChart(Page& page, const History& history, const Client& client,
                      const std::vector<const Assessment*>& dated,
                      const std::vector<const Assessment*>& leftOut,
                      const std::vector<const Assessment*>& implausible) {
  const std::string& id = client.anchor;
  const std::uint32_t pageDate = history.settings().date;
  const Layout layout = layOut(dated, pageDate);
  // Whose chart it is, shown in print only: the chart may print on a sheet
  // of its own. The title names the chart by itself: named through
  // aria-labelledby, 5,000 hidden charts cost a tagged print 0.1 GB more.
  page << "<figure>\n<div class=\"who\">";
  writeName(page, client);
  page << ". ";
  writeBorn(page, client);
  page << "</div>\n<svg viewBox=\"0 0 ";
  page.number(kChartWidth) << " ";
  page.number(kChartHeight + (layout.gapDays.empty() ? 0 : kGapLabelLine - 42))
      << "\" role=\"img\" class=\"course\">\n<title id=\"";
  page.text(id) << "-chart\">Scores of ";
  writeIsolatedName(page, client);
  page << " from ";
  page.text(typedForm(dated.front()->date)) << " to ";
  page.text(typedForm(dated.back()->date)) << "</title>\n";
  writeChartFrame(page);
  const int axisY = yOf(0) + kScoreStep / 2;
  page << "<path d=\"M";
  page.number(kPlotLeft) << " 10V";
  page.number(axisY) << "H";
  page.number(kPlotRight) << "\" fill=\"none\" stroke=\"#1b1b1b\"/>\n";
  writeTimeAxis(page, dated, layout, axisY, pageDate);
  bool anyInconsistent = false;
  writePoints(page, dated, layout, anyInconsistent);
  page << "</svg>\n<figcaption>";
  writeChartCaption(page, history, dated, layout, leftOut, implausible,
                    roomForScores(layout), anyInconsistent);
  page << "</figcaption>\n</figure>\n";
}

}  // namespace voruvezirud
