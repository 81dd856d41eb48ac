#include "export/html/corrected.h"

#include <string>
#include <vector>

#include "export/html/client_words.h"
#include "export/html/mend_lines.h"

namespace voruvezirud {
namespace {

// What each CorrectedField is called, in its order.
constexpr Literal kFieldNames[kCorrectedFieldCount] = {
    "assessment date", "first name", "last name", "birth date"};

// Who wrote a line, when and why, and where it is: "by Dr Ruth Ellis
// (account ruth) on 04/01/2027, line 3 of etohdsmv.txt.corrections,
// because: birth year typed 2026".
void writeWhoAndWhy(Page& page, const PageSettings& settings,
                    const Correction& line) {
  page << "by ";
  page.escaped(line.person) << " (account ";
  page.escaped(line.account) << ") on ";
  page.escaped(line.written) << ", line ";
  page.number(line.place.line) << " of ";
  page.escaped(settings.correctionsName) << ", because: ";
  page.escaped(line.reason);
}

// Whether the line merges a record into another.
bool isMerge(const Correction& line) {
  return line.kind->action == CorrectionAction::kMerge;
}

// "of every report of the record" or "of report 12" / "of reports 12, 14",
// or for a merge the record merged in.
void writeWhose(Page& page, const FieldMend& mend) {
  if (isMerge(*mend.holds)) {
    page << " of the reports of the record ";
    page.text(mend.holds->value) << ", merged into this one";
    return;
  }
  if (mend.reports.empty()) {
    page << " of every report of this record";
    return;
  }
  page.either(mend.reports.size() == 1, " of report ", " of reports ");
  for (std::size_t k = 0; k < mend.reports.size(); ++k) {
    page.either(k == 0, "", ", ").number(mend.reports[k]);
  }
}

// The earlier lines of the same field that the holding one holds over.
void writeOverruled(Page& page, const FieldMend& mend) {
  if (mend.overruled.empty()) return;
  page << " Line ";
  page.number(mend.holds->place.line) << " holds: it is later than ";
  for (std::size_t k = 0; k < mend.overruled.size(); ++k) {
    const Correction& line = *mend.overruled[k];
    if (k > 0) page.either(k + 1 == mend.overruled.size(), " and ", ", ");
    page << "line ";
    page.number(line.place.line) << " (";
    if (isMerge(line)) {
      page << "a merge";
    } else {
      page.escaped(line.value);
    }
    page << ")";
  }
  page << ", which no longer hold";
  page.either(mend.overruled.size() == 1, "s.", ".");
}

// A line that a later one withdraws, which no longer holds: "Line 3
// (void report:...) no longer holds: line 5 withdraws it, by ...".
void writeWithdrawn(Page& page, const History& history, const Correction& line,
                    const Correction& by) {
  page << "<li>Line ";
  page.number(line.place.line) << " (";
  page.text(line.kind->name) << " ";
  page.either(line.client, "client:", "report:").text(line.key);
  if (!line.value.empty()) {
    page << " ";
    page.escaped(line.value);
  }
  page << ") no longer holds: line ";
  page.number(by.place.line) << " withdraws it, ";
  writeWhoAndWhy(page, history.settings(), by);
  page << ".</li>\n";
}

// A pair of records that may be one client: the lines that merge them into
// the one with the later last assessment, or say they are two.
struct Pair {
  const Client* keep;
  const Client* other;
};

// The date of a client's last assessment of a plausible date, or 0.
std::uint32_t lastDate(const History& history, const Client& client) {
  const Assessment& a = history.assessments()[client.course.latest];
  return a.doubts == 0 ? a.date : 0;
}

// The pair in the same order on both records' sections: the record that a
// merge keeps first, the later last assessment, on a tie the first in the
// page's order.
Pair pairOf(const History& history, const Client& a, const Client& b) {
  const std::uint32_t x = lastDate(history, a);
  const std::uint32_t y = lastDate(history, b);
  if (x != y) return x > y ? Pair{&a, &b} : Pair{&b, &a};
  for (std::uint32_t c : history.order()) {
    if (&history.clients()[c] == &a) return {&a, &b};
    if (&history.clients()[c] == &b) return {&b, &a};
  }
  return {&a, &b};
}

void writePairLines(Page& page, const History& history, const Client& client,
                    const Client& other, Literal what) {
  const Pair pair = pairOf(history, client, other);
  const std::string keep = "client:" + clientKey(*pair.keep);
  const std::string away = "client:" + clientKey(*pair.other);
  page << "<li>" << what << " <a href=\"#";
  page.text(other.anchor) << "\">";
  writeLinkName(page, other);
  page << "</a> (client key ";
  page.text(clientKey(other))
      << "): if one person, merge into the record of the later last "
         "assessment, ";
  writeLinkName(page, *pair.keep);
  page << ": ";
  // The survivor named, so that the line does what the words say.
  writeMendLine(page, history.settings(),
                {"merge", keep, away + " --keep " + keep});
  page << " If two people, say so: ";
  writeMendLine(page, history.settings(), {"distinct", keep, away});
  page << "</li>\n";
}

// The other records of a possible duplicate, and the namesakes of another
// birth date.
void writeOthersLines(Page& page, const History& history,
                      const Client& client) {
  const std::uint32_t flags = client.course.flags;
  if ((flags & kPossibleDuplicate) != 0) {
    for (std::uint32_t c :
         history.duplicates()[static_cast<std::size_t>(client.duplicates)]) {
      const Client& other = history.clients()[c];
      if (&other == &client) continue;
      writePairLines(page, history, client, other,
                     "Possibly the same person as");
    }
  }
  if ((flags & kSameName) == 0) return;
  for (std::uint32_t c :
       history.namesakes()[static_cast<std::size_t>(client.namesakes)]) {
    const Client& other = history.clients()[c];
    if (&other == &client ||
        (client.duplicates >= 0 && other.duplicates == client.duplicates)) {
      continue;
    }
    writePairLines(page, history, client, other, "Same name as");
  }
}

// A line per assessment of an implausible date, and one for a doubtful
// birth date.
void writeDateLines(Page& page, const History& history, const Client& client) {
  for (std::uint32_t k : client.course.doubtful) {
    const Assessment& a = history.assessments()[k];
    page << "<li>The assessment date of report ";
    page.number(a.number) << ", ";
    writeDate(page, history, a, /*whole=*/true);
    page << ": ";
    writeMendLine(page, history.settings(),
                  {"assessment-date", "report:" + keyText(a.key), "", true});
    page << "</li>\n";
  }
  if ((client.course.flags & kDoubtfulBirth) == 0) return;
  page << "<li>The birth date of every report of this record: ";
  writeMendLine(page, history.settings(),
                {"birth-date", "client:" + clientKey(client), "", true});
  page << "</li>\n";
}

// For each day of two scores, each of its reports: void it, or give it its
// date.
void writeSameDayLines(Page& page, const History& history,
                       const Client& client) {
  for (std::uint32_t day : client.course.conflictDays) {
    for (std::uint32_t k : client.course.scored) {
      const Assessment& a = history.assessments()[k];
      if (a.date != day) continue;
      const std::string target = "report:" + keyText(a.key);
      page << "<li>Report ";
      page.number(a.number) << " of ";
      page.text(typedForm(day)) << ", score ";
      page.number(a.score) << ". If it was entered in error: ";
      writeMendLine(page, history.settings(), {"void", target, ""});
      page << " If it is of another day: ";
      writeMendLine(page, history.settings(),
                    {"assessment-date", target, "", true});
      page << "</li>\n";
    }
  }
}

}  // namespace

void writeClientKey(Page& page, const Client& client) {
  page << "<p class=\"keys\">Client key <code>";
  page.text(clientKey(client)) << "</code></p>\n";
}

void writeReportCell(Page& page, std::uint64_t number, std::uint64_t key) {
  page.number(number) << ", key <code>";
  page.text(keyText(key)) << "</code>";
}

void writeMends(Page& page, const History& history, const Client& client) {
  if (client.mends.empty() && client.withdrawn.empty()) return;
  page << "<p>Corrected by the corrections file; the report file keeps the "
          "words as typed:</p>\n<ul class=\"mends\">\n";
  for (const FieldMend& mend : client.mends) {
    const auto field = static_cast<std::size_t>(mend.field);
    page << "<li>The " << kFieldNames[field];
    writeWhose(page, mend);
    page << ": typed ";
    page.escaped(mend.typed) << ", corrected to ";
    page.escaped(mend.value) << " ";
    writeWhoAndWhy(page, history.settings(), *mend.holds);
    page << ".";
    writeOverruled(page, mend);
    page << "</li>\n";
  }
  for (const auto& [line, by] : client.withdrawn)
    writeWithdrawn(page, history, *line, *by);
  page << "</ul>\n";
}

void writeVoidedRows(Page& page, const History& history, const Client& client,
                     std::size_t& next, const RowOrder& before) {
  for (; next < client.voided.size(); ++next) {
    const VoidedReport& report = history.voided()[client.voided[next]];
    if (!(rowOrder(report.day, report.number) < before)) return;
    page << "<div class=\"tr voided\" role=\"row\"><span role=\"cell\"><s>";
    page.escaped(report.date) << "</s> <strong>voided</strong></span>"
                                 "<span role=\"cell\"><s>";
    page.number(report.score) << "</s></span><span role=\"cell\">Entered in "
                                 "error, left out of every count; voided ";
    writeWhoAndWhy(page, history.settings(), *report.line);
    page << "</span><span role=\"cell\" class=\"answers\"><s>";
    for (std::size_t c = 0; c < kCriterionCount; ++c) {
      page.either(c == 0, "", " ")
          .text(std::string_view(&report.answers[c], 1));
    }
    page << "</s></span><span role=\"cell\"><s>";
    writeReportCell(page, report.number, report.key);
    page << "</s></span></div>\n";
  }
}

void writeVoidedSummary(Page& page, const History& history,
                        const ExportSummary& summary) {
  if (summary.voided == 0) return;
  page << "<p><strong>";
  page.counted(summary.voided, " report is", " reports are")
      << " voided by the corrections as entered in error</strong>: left out "
         "of every count, the caseload and the courses, and shown struck "
         "through on the client's section.";
  for (std::uint32_t v : history.voidedAlone()) {
    const VoidedReport& report = history.voided()[v];
    page << " Report ";
    page.number(report.number) << " (key <code>";
    page.text(keyText(report.key)) << "</code>) of ";
    page.escaped(lastNameOf(report.identity)) << ", ";
    page.escaped(firstNameOf(report.identity))
        << ", whose record has no other report, voided ";
    writeWhoAndWhy(page, history.settings(), *report.line);
    page << ".";
  }
  page << "</p>\n";
}

void writeMendLines(Page& page, const History& history, const Client& client) {
  if ((client.course.flags & kRecordFlags) == 0) return;
  page << "<div class=\"mend\" id=\"";
  page.text(client.anchor)
      << "-mend\">\n<p>To mend the record, run the line that is true, with "
         "the placeholders in italics filled in, from the folder the page "
         "was made in (where the report file's name is one from there); "
         "the report file is never changed:</p>\n<ul>\n";
  writeOthersLines(page, history, client);
  writeDateLines(page, history, client);
  writeSameDayLines(page, history, client);
  page << "</ul>\n</div>\n";
}

}  // namespace voruvezirud
