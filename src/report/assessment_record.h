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

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_REPORT_ASSESSMENT_RECORD_H_
