// Corrections kept beside a report file, which stays as it was written: one
// per line, each naming a report or a typed record by its key, with who
// wrote it, when and why. Read whole (the file is small), then asked what
// holds for each report as the reports come.
#ifndef VORUVEZIRUD_EXPORT_CORRECTIONS_H_
#define VORUVEZIRUD_EXPORT_CORRECTIONS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "report/report_reader.h"

namespace voruvezirud {

// The most bytes a corrections file may have: more is refused.
inline constexpr std::uint64_t kMaxCorrectionsBytes =
    std::uint64_t{16} * 1024 * 1024;
// The most bytes one line may have, its line end apart.
inline constexpr std::size_t kMaxCorrectionLineBytes = std::size_t{64} * 1024;
// The hex digits of a report's or record's key.
inline constexpr std::size_t kKeyDigits = 12;

// The report's fields that a correction can mend, in the order of the
// report's first line.
enum class CorrectedField {
  kAssessmentDate,
  kFirstName,
  kLastName,
  kBirthDate
};
inline constexpr std::size_t kCorrectedFieldCount = 4;

enum class CorrectionAction { kField, kVoid, kWithdraw };

// What a line's action word means and takes.
struct CorrectionKind {
  const char* name;
  CorrectionAction action;
  CorrectedField field;
  // The report's own field (or a void): a typed record's key is refused.
  bool reportOnly;
  // Its value is a DD/MM/YYYY calendar date, or a word, or nothing.
  bool dateValue;
  bool takesValue;
};

inline constexpr CorrectionKind kCorrectionKinds[] = {
    {"assessment-date", CorrectionAction::kField,
     CorrectedField::kAssessmentDate, true, true, true},
    {"first-name", CorrectionAction::kField, CorrectedField::kFirstName, false,
     false, true},
    {"last-name", CorrectionAction::kField, CorrectedField::kLastName, false,
     false, true},
    {"birth-date", CorrectionAction::kField, CorrectedField::kBirthDate, false,
     true, true},
    {"void", CorrectionAction::kVoid, CorrectedField::kAssessmentDate, true,
     false, false},
    {"withdraw", CorrectionAction::kWithdraw, CorrectedField::kAssessmentDate,
     false, false, false},
};

// One line of the file, parsed.
struct Correction {
  // Where the line starts in the corrections file.
  SourcePlace place;
  // DD/MM/YYYY, the day it was written.
  std::string written;
  // The system's account that wrote it, and the person it names.
  std::string account;
  std::string person;
  const CorrectionKind* kind = nullptr;
  // The key of the report (or, with client set, the typed record) it names;
  // for a withdrawal, the line of the correction it withdraws.
  bool client = false;
  std::string key;
  std::uint64_t withdrawnLine = 0;
  // The corrected value (empty for a void or a withdrawal) and why.
  std::string value;
  std::string reason;
};

// A line that is no correction: where, and why.
struct BadCorrection {
  SourcePlace place;
  std::string what;
};

// What the corrections say of one report: for each field the line that
// holds (nullptr where none does) and the value as typed, and the void that
// holds.
struct Amendments {
  std::array<const Correction*, kCorrectedFieldCount> by{};
  std::array<std::string, kCorrectedFieldCount> typed;
  const Correction* voided = nullptr;
  // A withdrawn line named the report: what was sent of it may be the
  // correction's, and is sent again as the report now stands.
  bool withdrawn = false;
  // Where the last line that names the report starts (or withdraws one
  // that does) in the corrections file, when one does: a send that saw the
  // file up to there has sent what the lines make of it.
  bool named = false;
  std::uint64_t newestLine = 0;
  bool any() const;
  // Whether some word is corrected.
  bool mendsWords() const;
};

// The key of a report or record: the first 12 hex digits of its digest.
std::string keyOf(const ReportDigest& digest);

// The kind whose name the word is, or nullptr.
const CorrectionKind* correctionKind(std::string_view name);

// Why the text cannot be a line's field (a name, a person, a reason or an
// account), or nullptr when it can: empty, not UTF-8, a control character
// (a tab would split the line) or too long.
const char* fieldProblem(std::string_view text);

// Parses one line, its line end taken off; false with why.
bool parseCorrection(std::string_view line, Correction* correction,
                     std::string* why);

// The line (without its end) that parses back to the correction.
std::string correctionLine(const Correction& correction);

// The report's field that a correction mends.
std::string& fieldOf(AssessmentRecord& record, CorrectedField field);

class Corrections {
 public:
  // Reads a file's bytes: the good lines kept in order, the bad ones named.
  void read(std::string_view bytes);
  bool empty() const { return lines_.empty(); }
  const std::vector<BadCorrection>& bad() const { return bad_; }
  // The line's correction when it is a good one, else nullptr.
  const Correction* atLine(std::uint64_t line) const;
  // What holds for a report of these digests; marks the lines that name it.
  Amendments amendmentsFor(const ReportDigest& report,
                           const ReportDigest& client);
  // The lines that named no report of all those asked about.
  std::vector<BadCorrection> unused() const;

 private:
  void index(std::size_t at);

  std::vector<Correction> lines_;
  std::vector<bool> withdrawn_;
  // For each withdrawn line, the line that withdraws it.
  std::vector<std::size_t> withdrawnBy_;
  std::vector<bool> used_;
  std::vector<BadCorrection> bad_;
  std::unordered_map<std::string, std::vector<std::size_t>> byReport_;
  std::unordered_map<std::string, std::vector<std::size_t>> byClient_;
  std::unordered_map<std::uint64_t, std::size_t> byLine_;
};

// The report with the corrections applied to its words; the amendments
// keep the words as typed.
void applyAmendments(Amendments& amendments, AssessmentRecord& record);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_EXPORT_CORRECTIONS_H_
