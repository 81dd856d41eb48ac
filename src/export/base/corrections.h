// Corrections kept beside a report file, which stays as it was written: one
// per line, each naming a report or a typed record by its key, with who
// wrote it, when and why. Read whole (the file is small), then asked what
// holds for each report as the reports come.
#ifndef VORUVEZIRUD_EXPORT_CORRECTIONS_H_
#define VORUVEZIRUD_EXPORT_CORRECTIONS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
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

// What the page's suggested correct lines hold in place of what only the
// clinician knows: who asks, why, the date, and a file whose name cannot be
// quoted alike for every shell. The correct command refuses the person and
// the reason left as they are, so that a line run unedited writes nothing.
inline constexpr char kPersonPlaceholder[] = "YOUR NAME";
inline constexpr char kReasonPlaceholder[] = "REASON";
inline constexpr char kDatePlaceholder[] = "DD/MM/YYYY";
inline constexpr char kFilePlaceholder[] = "FILE";

// The report's fields that a correction can mend, in the order of the
// report's first line.
enum class CorrectedField {
  kAssessmentDate,
  kFirstName,
  kLastName,
  kBirthDate
};
inline constexpr std::size_t kCorrectedFieldCount = 4;

// kMerge and kDistinct name two typed records (client:KEY both), the one
// that survives a merge first.
enum class CorrectionAction { kField, kVoid, kWithdraw, kMerge, kDistinct };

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
    {"merge", CorrectionAction::kMerge, CorrectedField::kAssessmentDate, false,
     false, true},
    {"distinct", CorrectionAction::kDistinct, CorrectedField::kAssessmentDate,
     false, false, true},
};

// Whether the kind names two typed records rather than what to mend.
bool joinsRecords(const CorrectionKind& kind);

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
  // For a merge or distinct line, the key of the value's record (the one
  // merged away).
  std::string otherKey;
  // The corrected value (empty for a void or a withdrawal) and why.
  std::string value;
  std::string reason;
};

// A line that is no correction: where, and why.
struct BadCorrection {
  SourcePlace place;
  std::string what;
};

// A typed record that a merge line names (a withdrawn one too), as the
// report file holds it and the merge lines leave it.
struct MergeRecord {
  std::string key;
  // Whether the report file holds it, and then its identity as the file
  // holds it and its digest.
  bool found = false;
  std::string identity;
  ReportDigest digest{};
  // First name, last name and birth date: as typed, then as the record's
  // own lines (client:KEY) leave them.
  std::array<std::string, 3> words;
  // The record it is merged into in the end, and the line that merged it,
  // when it is merged away; else nullptr.
  const MergeRecord* survivor = nullptr;
  const Correction* mergedBy = nullptr;
  // Some merge line, withdrawn or not, merged it away: its reports may have
  // been sent under another record.
  bool movedOnce = false;
  // Every record that merge lines join it to, itself too, in key order.
  std::vector<const MergeRecord*> family;
  // Where the family's newest merge line or withdrawal of one starts.
  std::uint64_t newestLine = 0;
};

// What the corrections say of one report: for each field the line that
// holds (nullptr where none does) and the value as typed, and the void that
// holds.
struct Amendments {
  std::array<const Correction*, kCorrectedFieldCount> by{};
  std::array<std::string, kCorrectedFieldCount> typed;
  // For each field, the earlier lines that the one holding holds over, in
  // file order, so that the page can say which holds.
  std::array<std::vector<const Correction*>, kCorrectedFieldCount> overruled;
  const Correction* voided = nullptr;
  // The record of the report's client when a merge line names it: merged
  // away (its survivor set), surviving others, or merged once.
  const MergeRecord* merge = nullptr;
  // A withdrawn line named the report: what was sent of it may be the
  // correction's, and is sent again as the report now stands.
  bool withdrawn = false;
  // Each withdrawn line that named the report, with the line that
  // withdraws it, in file order: the page says which no longer hold.
  std::vector<std::pair<const Correction*, const Correction*>> withdrawnLines;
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
const std::string& fieldOf(const AssessmentRecord& record,
                           CorrectedField field);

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

  // Whether merge lines name records, whose words and identities the report
  // file must give (noteRecord() for each report) before resolveMerges().
  bool mergesRecords() const { return !records_.empty(); }
  void noteRecord(const ReadReport& report);
  // Follows the merge lines in file order, once the records are noted (or,
  // with noted false, when the file cannot be read twice: every merge line
  // is then a bad one). A merge that names a record not in the file, or
  // that would merge a record into itself through others, is a bad line;
  // so is a distinct line about two records that are one client.
  void resolveMerges(bool noted);
  // The record that the key's record is in the end: itself when it is not
  // merged away.
  std::string survivorKey(const std::string& key) const;
  // The pairs that distinct lines keep apart, by their survivors' keys.
  std::vector<std::pair<std::string, std::string>> distinctPairs() const;

 private:
  void index(std::size_t at);
  // The record's words as its own lines leave them.
  void ownWords(MergeRecord& record) const;
  // Whether following merges from `from` reaches `to`.
  bool reaches(const std::string& from, const std::string& to) const;
  void joinFamilies();

  std::vector<Correction> lines_;
  std::vector<bool> withdrawn_;
  // For each withdrawn line, the line that withdraws it.
  std::vector<std::size_t> withdrawnBy_;
  std::vector<bool> used_;
  std::vector<BadCorrection> bad_;
  std::unordered_map<std::string, std::vector<std::size_t>> byReport_;
  std::unordered_map<std::string, std::vector<std::size_t>> byClient_;
  std::unordered_map<std::uint64_t, std::size_t> byLine_;
  // The merge and distinct lines, in file order; the records merge lines
  // name; each merged-away record's line (its own merge, not withdrawn);
  // the keys that they name, and those of them met among the reports.
  std::vector<std::size_t> pairs_;
  std::map<std::string, MergeRecord> records_;
  std::unordered_map<std::string, std::size_t> mergedBy_;
  std::unordered_set<std::string> pairKeys_;
  std::unordered_set<std::string> seenClients_;
};

// The report with the corrections applied to its words; the amendments
// keep the words as typed.
void applyAmendments(Amendments& amendments, AssessmentRecord& record);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_EXPORT_CORRECTIONS_H_
