// The page's model of the clients' histories: a few numbers per report,
// grouped by client, clients in the order of a list of names and each one's
// assessments by date. The page is written from it at the end, so it keeps
// no report whole.
#ifndef VORUVEZIRUD_EXPORT_HTML_HISTORY_H_
#define VORUVEZIRUD_EXPORT_HTML_HISTORY_H_

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "export/base/calendar.h"
#include "export/base/format.h"
#include "export/html/page_text.h"
#include "report/report_reader.h"

namespace voruvezirud {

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
  // Whether the report is complete (ReadReport::complete), and how many
  // criteria have an answer: fewer than all when the interview's input
  // ended early, and then the score is only a partial count.
  bool allAnswered = false;
  std::uint8_t answered = 0;
  // What makes its assessment date implausible: bits of DateDoubt. Such an
  // assessment is no point of the course, though the caseload shows it.
  std::uint8_t doubts = 0;
  // What makes its birth date doubtful: bits of DateDoubt. The client is
  // flagged, but the assessment stays in the course.
  std::uint8_t birthDoubts = 0;
  // Each criterion's answer as typed, one byte each.
  std::array<char, kCriterionCount> answers{};
};

// Why an assessment's dates are implausible, as bits of Assessment::doubts
// (the assessment date) and Assessment::birthDoubts (the birth date).
enum DateDoubt : std::uint8_t {
  kAfterPageDate = 1,
  kBornAfterAssessment = 2,
  kOverAgeLimit = 4,
  // The typed date is not a calendar date (31/02/2025) or not DD/MM/YYYY.
  kNotADate = 8,
  kUnderAgeLimit = 16,
};

// The oldest and the youngest age in years that a client's birth date may
// give at an assessment.
constexpr std::uint32_t kAgeLimit = 120;
constexpr std::uint32_t kYoungestAge = 10;

// An incomplete interview's count of 'y' answers is no score: it is shown as
// a partial count, and counted, drawn and compared as no severity.
bool complete(const Assessment& a);

// A client's names and birth date, as shown. Who a client is goes by the
// report's identity as the file holds it, as for FHIR's Patient, so that a
// byte that is not valid in the encoding and the text that names it are two
// clients.
using Identity = std::tuple<std::string, std::string, std::string>;

// What a client's caseload row flags, as bits of Course::flags, in the
// order the row lists them: the safety alerts first.
enum CaseFlag : std::uint32_t {
  // Criterion 11 (withdrawal) or 8 (recurrent hazardous use) answered yes
  // at the last complete assessment and not at the one before.
  kWithdrawalNew = 1u << 0,
  kHazardousNew = 1u << 1,
  kRelapse = 1u << 2,
  kWorse = 1u << 3,
  kNew = 1u << 4,
  kNotImproving = 1u << 5,
  kLost = 1u << 6,
  kOverdue = 1u << 7,
  kDueThisWeek = 1u << 8,
  kPossibleDuplicate = 1u << 9,
  kImplausibleDate = 1u << 10,
  kDoubtfulBirth = 1u << 11,
  kSameName = 1u << 12,
  kSameDay = 1u << 13,
  kIncomplete = 1u << 14,
};
constexpr int kCaseFlagCount = 15;

// The flags that say the record itself may mislead: one person split in
// two, a score of an unknown date, two scores of one day. A client with one
// of them is in "Check the record" unless a relapse, a safety alert or a
// rise calls for a decision first, since every other group reads a course
// that the record may have wrong.
constexpr std::uint32_t kMisleadingRecord =
    kPossibleDuplicate | kImplausibleDate | kSameDay;

// The caseload's groups, in the order the page shows them: a client is in
// the first whose rule it meets, so that those who need a decision come
// first.
enum CaseGroup : std::uint8_t {
  kGroupRelapse,
  kGroupSafety,
  kGroupWorse,
  kGroupNew,
  kGroupNotImproving,
  kGroupLost,
  kGroupOverdue,
  kGroupCheckRecord,
  kGroupIncomplete,
  kGroupImproving,
  kGroupNoChange,
  kGroupNoDisorder,
  kGroupRemission,
};
constexpr int kCaseGroupCount = 13;

// What the recorded course shows of remission: after full criteria (2 or
// more) at an earlier complete assessment of the episode, no criterion but
// craving at every complete assessment of the last 3 months or more
// (early), or of 12 months or more (sustained).
enum class Remission : std::uint8_t { kNone, kEarly, kSustained };

// No assessment, where a Course names one by index.
constexpr std::uint32_t kNoAssessment = 0xFFFFFFFFu;

// A client's course as the caseload sees it.
struct Course {
  // The assessments whose scores make the course: complete, with a
  // plausible date not after the page's date, in date order.
  std::vector<std::uint32_t> scored;
  // The assessments of implausible dates, complete or not, in the client's
  // order: no point of the course, but shown on its row all the same.
  std::vector<std::uint32_t> doubtful;
  // The days (YYYYMMDD) with two complete assessments of different scores:
  // their scores make no trend until the record is mended.
  std::vector<std::uint32_t> conflictDays;
  // The highest score of any complete assessment, whatever its date: what
  // ranks a client whose record needs checking.
  int highest = 0;
  // The latest assessment: the last with a plausible date, complete or
  // not, else the last of all. With a plausible date it is the last
  // contact.
  std::uint32_t latest = 0;
  // Bits of CaseFlag.
  std::uint32_t flags = 0;
  CaseGroup group = kGroupNoChange;
  // The episode of care at hand: its first complete assessment (an index
  // into scored), and, when a relapse began it, the remission it ended.
  std::size_t episode = 0;
  Remission relapseAfter = Remission::kNone;
  // The trend's points in the episode, as assessment indices or
  // kNoAssessment: the baseline (its first complete score), the last and
  // the one before it on another day, none of a day of two scores.
  std::uint32_t baseline = kNoAssessment;
  std::uint32_t last = kNoAssessment;
  std::uint32_t previous = kNoAssessment;
  Remission remission = Remission::kNone;
  // With a remission: the last assessment that met full criteria, the first
  // and last of those after it with no criterion but craving, and the most
  // severe band (an index of the verdict table) met in the episode before.
  std::uint32_t fullCriteria = 0;
  std::uint32_t remissionFrom = 0;
  std::uint32_t remissionTo = 0;
  int remissionBand = 0;
};

// What decides a client's group besides its flags.
struct CaseReading {
  std::uint32_t flags;
  bool improving;
  bool noDisorder;
  Remission remission;
};

struct Client {
  Identity identity;
  std::vector<std::uint32_t> assessments;
  // The section's anchor, from the identity's digest: the same for the same
  // person on every export of a growing file.
  std::string anchor;
  Course course;
  // Its group among History::duplicates(), or -1 when it matches no other
  // client.
  std::int32_t duplicates = -1;
  // Its group among History::namesakes(), or -1 when no other client has
  // the same names.
  std::int32_t namesakes = -1;
  // The bytes of its first name, last name and birth date that were not
  // valid UTF-8, as the page boxes them.
  std::array<StrayBytes, 3> stray;
};

const std::string& firstNameOf(const Identity& id);
const std::string& lastNameOf(const Identity& id);
const std::string& bornOf(const Identity& id);

// What the severity tables call a report without a valid verdict line, and
// their row for the incomplete interviews.
inline constexpr char kNoVerdict[] = "no valid verdict";
inline constexpr char kIncompleteRow[] = "incomplete interview";

// The severity of a report's verdict line, or kNoVerdict.
const char* severityOf(const Assessment& a);

// Each of the assessment's implausible dates in words, for the page and
// standard error: "its assessment date 05/07/2099 is after the page's date
// 14/12/2026"; `typed` is the assessment date as typed.
std::vector<std::string> doubtPhrases(const Assessment& a,
                                      const std::string& typed,
                                      const std::string& born,
                                      std::uint32_t pageDate);

// The criteria that an assessment met, by its answers.
int criteriaMet(const Assessment& a);

// The band of an assessment's stated score, or -1 off the scale.
int bandOf(const Assessment& a);

// Every report's few numbers, grouped by client.
class History {
 public:
  explicit History(const PageSettings& settings) : settings_(settings) {}

  // The pairs of clients (by their client keys, the lesser first) that are
  // two people, whatever their names and birth dates: never flagged as
  // possible duplicates or namesakes of each other.
  void setDistinct(
      const std::vector<std::pair<std::string, std::string>>& pairs) {
    distinct_.insert(pairs.begin(), pairs.end());
  }
  // Keeps the report's few numbers and returns them.
  const Assessment& add(const ReadReport& report);
  // Clients by name, and each one's assessments by date, the undated last;
  // then each client's course and flags, and the caseload's order.
  void finish();

  const std::vector<Assessment>& assessments() const { return assessments_; }
  const std::vector<Client>& clients() const { return clients_; }
  // Client indices in the page's order, once sorted.
  const std::vector<std::uint32_t>& order() const { return order_; }
  // Client indices in the caseload's order: by group, then the higher last
  // score, then the longer time since it.
  const std::vector<std::uint32_t>& caseload() const { return caseload_; }
  const PageSettings& settings() const { return settings_; }
  // Groups of clients whose names and birth date match (match.h), each in
  // the page's order.
  const std::vector<std::vector<std::uint32_t>>& duplicates() const {
    return duplicates_;
  }
  // Groups of clients whose names match (match.h), whatever their birth
  // dates, each in the page's order.
  const std::vector<std::vector<std::uint32_t>>& namesakes() const {
    return namesakes_;
  }
  // The typed text of an assessment's date that is not a date.
  const std::string& undatedText(const Assessment& a) const {
    return undatedTexts_[a.typedDate];
  }

 private:
  std::uint32_t clientIndex(const ReadReport& report);
  // Whether two clients are two people by a correction.
  bool apart(std::uint32_t a, std::uint32_t b) const;
  // The set's clients joined where no correction keeps them apart.
  std::vector<std::vector<std::uint32_t>> notApart(
      const std::vector<std::uint32_t>& one) const;
  // Flags same name, other birth date in a group of namesakes split into
  // sets by birth date, but not between two clients kept apart.
  void flagNamesakes(const std::vector<std::uint32_t>& group,
                     const std::vector<std::vector<std::uint32_t>>& same);
  void sortClients();
  void findDuplicates();
  // A group of clients of the same names split by birth date: those whose
  // birth dates match, or match with the day and month swapped, together,
  // each set in the group's order.
  std::vector<std::vector<std::uint32_t>> sameBirthDates(
      const std::vector<std::uint32_t>& group) const;
  // A client's place in the page's order.
  std::uint32_t rankOf(std::uint32_t client) const { return rank_[client]; }
  void makeCourse(Client& client);
  // The days of two complete assessments with different scores.
  void findConflicts(Course& course) const;
  // The episodes of care, the remission at the last complete assessment
  // and the severity it follows.
  void findEpisodes(Course& course) const;
  // The flags that the course's dates and scores give, and what else
  // decides its group.
  CaseReading readCourse(Course& course, bool dated) const;
  // The baseline, the last and the previous point of the episode's trend.
  void findTrend(Course& course) const;
  void orderCaseload();

  PageSettings settings_;
  std::vector<Assessment> assessments_;
  std::map<ReportDigest, std::uint32_t> identities_;
  std::vector<Client> clients_;
  std::vector<std::uint32_t> order_;
  // Each client's place in order_.
  std::vector<std::uint32_t> rank_;
  std::vector<std::uint32_t> caseload_;
  std::vector<std::vector<std::uint32_t>> duplicates_;
  std::vector<std::vector<std::uint32_t>> namesakes_;
  std::vector<std::string> undatedTexts_;
  // Each client's key, and the pairs kept apart.
  std::vector<std::string> keys_;
  std::set<std::pair<std::string, std::string>> distinct_;
};

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_EXPORT_HTML_HISTORY_H_
