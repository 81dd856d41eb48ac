// The table's and CSV's rows of typed words that could act on a terminal or
// on the rest of the line: control characters named as \xHH, and words that
// could move or reverse others isolated within their own field.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "export/base/format.h"
#include "export/csv.h"
#include "export/table.h"
#include "platform/sha256.h"
#include "written_report.h"

namespace voruvezirud {
namespace {

ReportDigest digestOf(std::string_view bytes) { return sha256(bytes); }

// The one row that the format writes for a report of these words, without
// the header.
std::string rowOf(std::unique_ptr<ExportFormat> (*make)(const StreamOutput&),
                  const std::string& firstName, char answer) {
  AssessmentRecord record;
  record.todaysDate = "13/12/2026";
  record.firstName = firstName;
  record.lastName = "Berg";
  record.dateOfBirth = "02/05/1980";
  record.answers.fill('n');
  record.answers[0] = answer;
  record.noTally = 10;
  std::ostringstream out;
  const std::unique_ptr<ExportFormat> format =
      make({out, unheardNotices(), PageSettings()});
  format->add(writtenAndRead(record, 1, digestOf));
  const std::string text = out.str();
  const std::size_t start = text.find('\n') + 1;
  return text.substr(start, text.find('\n', start) + 1 - start);
}

TEST(TableAndCsv, ControlCharactersAreNamedAsInTheOtherFormats) {
  // ESC, DEL and the 8-bit CSI (U+009B), and an answer that is a control.
  const std::string typed = "A\x1B[2Jn\x7F\xC2\x9B";
  const std::string csv = rowOf(makeCsvFormat, typed, '\x07');
  EXPECT_NE(csv.find(",A\\x1B[2Jn\\x7F\\x9B,Berg,"), std::string::npos) << csv;
  EXPECT_NE(csv.find(",\\x07,n,"), std::string::npos) << csv;
  const std::string table = rowOf(makeTableFormat, typed, 'y');
  EXPECT_NE(table.find("A\\x1B[2Jn\\x7F\\x9B Berg"), std::string::npos)
      << table;
  for (const std::string& row : {csv, table}) {
    EXPECT_EQ(row.find_first_of("\x1B\x7F\x07"), std::string::npos) << row;
    EXPECT_EQ(row.find("\xC2\x9B"), std::string::npos) << row;
  }
}

// A word of right-to-left letters or with a direction control stands
// isolated in its field, its own controls balanced; the isolates and the
// controls take no room, so that the columns after it line up as after a
// word of its letters alone. Every other word is as typed.
TEST(TableAndCsv, WordsThatCouldMoveOthersAreIsolatedInTheirField) {
  const std::string fsi = "\xE2\x81\xA8", pdi = "\xE2\x81\xA9",
                    rlo = "\xE2\x80\xAE", pdf = "\xE2\x80\xAC",
                    rlm = "\xE2\x80\x8F", cohen = "\xD7\x9B\xD7\x94\xD7\x9F";
  const struct {
    std::string typed;
    std::string shown;
    // A word of as many letters, which no direction concerns.
    std::string alike;
  } cases[] = {
      {"Kim" + rlo, fsi + "Kim" + rlo + pdf + pdi, "Kim"},
      {cohen, fsi + cohen + pdi, "Coh"},
      {"Anna" + rlm, fsi + "Anna" + rlm + pdi, "Anna"},
      {"Zo\xC3\xAB", "Zo\xC3\xAB", "Zoe"},
  };
  for (const auto& c : cases) {
    const std::string table = rowOf(makeTableFormat, c.typed, 'y');
    const std::string alike = rowOf(makeTableFormat, c.alike, 'y');
    EXPECT_NE(table.find("  " + c.shown + " Berg "), std::string::npos)
        << table;
    EXPECT_EQ(table.substr(table.find(" Berg ")),
              alike.substr(alike.find(" Berg ")))
        << table << alike;
  }
}

}  // namespace
}  // namespace voruvezirud
