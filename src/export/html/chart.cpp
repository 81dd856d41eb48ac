// The page's charts: the reports per severity as bars, and each client's
// course of scores over the severity bands.
#include "export/html/chart.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "report/scoring.h"

namespace voruvezirud {
namespace {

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

// A length in tenths as SVG takes it: "123" or "123.4".
std::string tenths(std::int64_t value) {
  std::string text = std::to_string(value / 10);
  if (value % 10 != 0) text += "." + std::to_string(value % 10);
  return text;
}

// Under the axis, each day's date once, under its point or centred under
// a bracket that joins the points of one day.
template <typename XOf>
void writeChartDates(Page& page, const std::vector<const Assessment*>& dated,
                     const XOf& xOf, int axisY) {
  for (std::size_t k = 0; k < dated.size();) {
    std::size_t end = k + 1;
    while (end < dated.size() && dated[end]->date == dated[k]->date) ++end;
    const std::int64_t left = xOf(k);
    const std::int64_t right = xOf(end - 1);
    if (end - k > 1) {
      page << "<path class=\"same-day\" d=\"M" << tenths(left) << " "
           << std::to_string(axisY + 3) << "v6H" << tenths(right) << "v-6\" "
           << "fill=\"none\" stroke=\"#1b1b1b\" stroke-width=\"1.5\"/>\n";
    }
    const std::string date = typedForm(dated[k]->date);
    const std::string x = tenths((left + right) / 2);
    page << "<text class=\"date\" x=\"" << x << "\" y=\""
         << std::to_string(axisY + 26) << "\" text-anchor=\"middle\">"
         << date.substr(0, 5) << "<tspan x=\"" << x << "\" dy=\"17\">"
         << date.substr(6) << "</tspan></text>\n";
    k = end;
  }
}

// What the chart shows and how, in words: which assessments, that the
// slots are not to scale in time, the same-day brackets, the incomplete
// interviews left out, and the legend.
void writeChartCaption(Page& page, const std::vector<const Assessment*>& all,
                       const std::vector<const Assessment*>& dated,
                       const std::vector<const Assessment*>& leftOut,
                       bool anyInconsistent) {
  bool sameDays = false;
  for (std::size_t k = 1; k < dated.size(); ++k) {
    sameDays = sameDays || dated[k]->date == dated[k - 1]->date;
  }
  if (dated.size() == all.size()) {
    page << "The " << static_cast<std::uint64_t>(all.size())
         << " dated scores of the table of assessments";
  } else {
    const std::size_t earlier = all.size() - dated.size();
    page << "The last " << static_cast<std::uint64_t>(dated.size())
         << " of the " << static_cast<std::uint64_t>(all.size())
         << " dated scores of the table of assessments; the "
         << static_cast<std::uint64_t>(earlier) << " earlier ones, from "
         << typedForm(all.front()->date) << " to "
         << typedForm(all[earlier - 1]->date) << ", are in the table only";
  }
  page << ", one step each in date order, not to scale in time.";
  if (sameDays) {
    page << " A bracket under the axis joins the assessments of one day, "
            "in the file's order.";
  }
  if (!leftOut.empty()) {
    const bool one = leftOut.size() == 1;
    if (leftOut.size() > kListedLeftOut) {
      // Named by their span, as the earlier ones are: a caption of a
      // hundred dates would hide the rest of it.
      page << " Left out: the " << static_cast<std::uint64_t>(leftOut.size())
           << " incomplete interviews from " << typedForm(leftOut.front()->date)
           << " to " << typedForm(leftOut.back()->date);
    } else {
      page << (one ? " Left out: the incomplete interview of "
                   : " Left out: the incomplete interviews of ");
      for (std::size_t k = 0; k < leftOut.size(); ++k) {
        page << (k == 0 ? "" : ", ") << typedForm(leftOut[k]->date);
      }
    }
    page << (one ? ", whose count of 'y' answers is partial, not a score."
                 : ", whose counts of 'y' answers are partial, not "
                   "scores.");
  }
  page << "<ul class=\"legend\">";
  for (std::size_t b = 0; b < kVerdictTable.size(); ++b) {
    const SeverityBand& band = kVerdictTable[b];
    page << "<li><span class=\"key\" style=\"background:"
         << kBandColours[b].stripe << "\"></span>" << band.severity << " "
         << std::to_string(band.lowest) << "&#8211;"
         << std::to_string(band.highest) << "</li>";
  }
  page << "<li><span class=\"key point\"></span>score</li>";
  if (anyInconsistent) {
    page << "<li><span class=\"key inconsistent\"></span>inconsistent "
            "report: the score it states</li>";
  }
  page << "</ul>";
}

}  // namespace

// Horizontal bars, the longest the largest count, with a grey one for the
// reports without a valid verdict and a violet one for incomplete ones.
void writeSeverityBars(Page& page, const ExportSummary& summary,
                       std::uint64_t noVerdict) {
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
  page << "<svg viewBox=\"0 0 440 " << std::to_string(height)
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
    page << "<text x=\"" << std::to_string(kBarLeft - 8) << "\" y=\""
         << std::to_string(top + 16) << "\" text-anchor=\"end\">" << name
         << "</text>"
         << "<rect class=\"bar\" x=\"" << std::to_string(kBarLeft) << "\" y=\""
         << std::to_string(top) << "\" width=\"" << tenths(length)
         << "\" height=\"22\" fill=\"" << colour << "\"/>"
         << "<text x=\"" << tenths(kBarLeft * 10 + length + 60) << "\" y=\""
         << std::to_string(top + 16) << "\">" << count << "</text>\n";
  }
  page << "</svg>\n";
}

// The score of the last kChartPoints dated assessments, a slot each in
// date order (same-day ones in the file's order, joined by a bracket under
// one date), over the severity bands as stripes. Slots rather than a scale
// of days: weekly assessments after years without any would otherwise
// crowd into a sliver.
void writeCourseChart(Page& page, const Client& client, const std::string& id,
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
  page << "<figure>\n<svg viewBox=\"0 0 " << std::to_string(kChartWidth) << " "
       << std::to_string(kChartHeight)
       << "\" role=\"img\" class=\"course\" aria-labelledby=\"" << id
       << "-chart\">\n<title id=\"" << id << "-chart\">Scores of ";
  page.isolated(lastNameOf(client.identity)) << ", ";
  page.isolated(firstNameOf(client.identity));
  page << " from " << typedForm(dated.front()->date) << " to "
       << typedForm(dated.back()->date) << "</title>\n";
  // A stripe per band reaches half a step past its scores.
  for (std::size_t b = 0; b < kVerdictTable.size(); ++b) {
    const SeverityBand& band = kVerdictTable[b];
    const int top = yOf(std::min(band.highest, kTopScore)) - kScoreStep / 2;
    const int bottom = yOf(band.lowest) + kScoreStep / 2;
    page << "<rect x=\"" << std::to_string(kPlotLeft) << "\" y=\""
         << std::to_string(top) << "\" width=\""
         << std::to_string(kPlotRight - kPlotLeft) << "\" height=\""
         << std::to_string(bottom - top) << "\" fill=\""
         << kBandColours[b].stripe << "\"/>\n";
  }
  for (int score = 0; score <= kTopScore; ++score) {
    page << "<line class=\"grid\" data-score=\"" << std::to_string(score)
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
  page << "<path d=\"M" << std::to_string(kPlotLeft) << " 10V"
       << std::to_string(axisY) << "H" << std::to_string(kPlotRight)
       << "\" fill=\"none\" stroke=\"#1b1b1b\"/>\n";
  writeChartDates(page, dated, xOf, axisY);
  page << "<polyline fill=\"none\" stroke=\"#0b3d91\" stroke-width=\"2\" "
          "points=\"";
  for (std::size_t k = 0; k < dated.size(); ++k) {
    page << (k == 0 ? "" : " ") << tenths(xOf(k)) << ","
         << std::to_string(yOf(dated[k]->score));
  }
  page << "\"/>\n";
  bool anyInconsistent = false;
  for (std::size_t k = 0; k < dated.size(); ++k) {
    const Assessment& a = *dated[k];
    const std::string x = tenths(xOf(k));
    const std::string y = std::to_string(yOf(a.score));
    if (a.consistent) {
      page << "<circle class=\"point\" cx=\"" << x << "\" cy=\"" << y
           << "\" r=\"5\" fill=\"#0b3d91\"/>";
    } else {
      // A hollow diamond: the report's stated score, which its answers
      // do not bear out.
      anyInconsistent = true;
      page << "<path class=\"point inconsistent\" d=\"M" << x << " "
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
    page << "<text class=\"score\" x=\"" << x << "\" y=\""
         << std::to_string(yOf(a.score) - 11) << "\" text-anchor=\"middle\">"
         << escaped << "</text>\n";
  }
  page << "</svg>\n<figcaption>";
  writeChartCaption(page, all, dated, leftOut, anyInconsistent);
  page << "</figcaption>\n</figure>\n";
}

}  // namespace voruvezirud
