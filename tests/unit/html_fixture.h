// What the HTML page's tests share: reports made to order, the page of
// them on a fixed page's date, the ways the tests read it, and the table of
// clinical cases whose caseload lines were written by hand.
#ifndef VORUVEZIRUD_TESTS_HTML_FIXTURE_H_
#define VORUVEZIRUD_TESTS_HTML_FIXTURE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "export/base/format.h"
#include "export/html/history.h"
#include "report/report_reader.h"

namespace voruvezirud {

// The report of a client with `yes` criteria answered 'y' and the rest of
// the first `answered` answered 'n' (the others left unanswered, as when the
// input ends early), that states the score `stated`.
ReadReport makeReport(std::uint64_t number, const std::string& date,
                      const std::string& first, int yes, int stated,
                      const std::string& born = "02/05/1980",
                      int answered = kCriterionCount);

// A report of Anna Berg's with the answers as typed, one letter per
// criterion, criterion 1 first: fewer than 11 when the interview ended
// early; or as answersOf() reads them. The stated score is the count of 'y'.
ReadReport answered(std::uint64_t number, const std::string& date,
                    const std::string& answers,
                    const std::string& first = "Anna",
                    const std::string& born = "02/05/1980");

// "c" as criterion 4, craving, alone; a number as that many 'y' answers and
// the rest 'n'; anything else as it is.
std::string answersOf(const char* typed);

// "07" for 7.
std::string twoDigitsOf(int value);

// The page's date of every page here, 20/03/2026.
PageSettings pageSettings();

// The page of the reports, counted as the exporter counts them.
std::string pageOf(const std::vector<ReadReport>& reports);

// A page of a client whose latest interview ended early, and of another
// whose only one ended before the birth date.
std::string pageWithIncompleteInterviews();

// A page as a browser reads it where spaces fold: each run of spaces as one.
std::string foldedSpaces(const std::string& text);

// How many times the text is in the page.
std::size_t occurrences(const std::string& page, const std::string& text);

// A row of the table by months: its label and its counts, given as "0 1 2".
std::string monthRow(const std::string& label, const std::string& counts);

// Clients whose reading a clinician agrees on, on the page's date
// 20/03/2026 with 90 days to overdue, each written down by the rules
// before the page was made: each row's assessments (answers, 'c' for
// craving alone), its group, flags, and its caseload line from the last
// complete score (with remission and code) through the changes, the
// episode and its baseline, the last contact and the next due date.
struct ClientCase {
  const char* what;
  std::vector<std::pair<const char*, const char*>> course;
  CaseGroup group;
  std::uint32_t flags;
  const char* row;
  const char* born = "02/05/1980";
};

extern const std::vector<ClientCase> kClientCases;

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_TESTS_HTML_FIXTURE_H_
