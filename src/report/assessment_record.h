// The data that one assessment collects, shared by every phase of a run.
#ifndef VORUVEZIRUD_REPORT_ASSESSMENT_RECORD_H_
#define VORUVEZIRUD_REPORT_ASSESSMENT_RECORD_H_

#include <array>
#include <cstddef>
#include <string>

namespace voruvezirud {

constexpr std::size_t kCriterionCount = 11;

// Stored for a criterion whose answer the input never supplied; it counts
// neither way and shows in the report in place of the missing answer.
constexpr char kNoAnswer = '-';

struct AssessmentRecord {
  std::string todaysDate;
  std::string firstName;
  std::string lastName;
  std::string dateOfBirth;
  // Criterion 1 first; each one byte exactly as typed.
  std::array<char, kCriterionCount> answers{
      kNoAnswer, kNoAnswer, kNoAnswer, kNoAnswer, kNoAnswer, kNoAnswer,
      kNoAnswer, kNoAnswer, kNoAnswer, kNoAnswer, kNoAnswer};
  int yesTally = 0;
  int noTally = 0;
};

// How many criteria the record has an answer to.
inline std::size_t answeredCriteria(const AssessmentRecord& record) {
  std::size_t answered = 0;
  for (const char answer : record.answers) answered += answer != kNoAnswer;
  return answered;
}

// Whether every criterion has an answer: the interview is complete, and
// its yes-tally is a score. With fewer, the input ended early, and the
// tally is only a partial count.
inline bool answeredAll(const AssessmentRecord& record) {
  return answeredCriteria(record) == kCriterionCount;
}

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_REPORT_ASSESSMENT_RECORD_H_
