// The clients' histories that the page is written from.
#include "export/html/history.h"

#include <algorithm>
#include <set>
#include <tuple>
#include <unordered_map>

#include "export/base/report_fields.h"
#include "export/html/collation.h"
#include "export/html/match.h"
#include "platform/sha256.h"
#include "platform/text.h"
#include "report/scoring.h"

namespace voruvezirud {
namespace {

// Last name, then first name, by their letters as a reader expects them in
// a list; then the birth date, as a date when it is one, and the dates that
// are not after them; diacritics, case and the bytes decide only ties, and
// the anchor the last of them (a stray byte and its name typed show alike).
bool clientBefore(const Client& p, const Client& q) {
  const Identity& a = p.identity;
  const Identity& b = q.identity;
  for (int c : {collateLetters(lastNameOf(a), lastNameOf(b)),
                collateLetters(firstNameOf(a), firstNameOf(b))}) {
    if (c != 0) return c < 0;
  }
  const std::uint32_t x = dateNumber(bornOf(a));
  const std::uint32_t y = dateNumber(bornOf(b));
  if (x != y) return x != 0 && (y == 0 || x < y);
  for (int c : {collate(lastNameOf(a), lastNameOf(b)),
                collate(firstNameOf(a), firstNameOf(b)),
                collate(bornOf(a), bornOf(b))}) {
    if (c != 0) return c < 0;
  }
  return p.anchor < q.anchor;
}

// The first 6 bytes of the digest in hexadecimal: 48 bits, so that two
// clients share a prefix only by a rare chance, which finish() resolves.
std::string anchorOf(const ReportDigest& digest) {
  std::string anchor = "c-";
  for (std::size_t k = 0; k < 6; ++k) {
    anchor += hexDigit(digest[k] >> 4u);
    anchor += hexDigit(digest[k] & 0xFu);
  }
  return anchor;
}

// The first 48 bits of a digest: a key's 12 hex digits, as a number.
std::uint64_t keyBits(const ReportDigest& digest) {
  std::uint64_t key = 0;
  for (std::size_t k = 0; k < 6; ++k) key = key << 8u | digest[k];
  return key;
}

// A word of a record as its section names it: the report's own, unless
// a line of that report's alone mends it, which leaves the record as typed
// or as the last line of the whole record's that it holds over mends it.
const std::string& recordWord(const std::string& word,
                              const Amendments* amendments,
                              CorrectedField field) {
  const auto k = static_cast<std::size_t>(field);
  if (amendments == nullptr || amendments->by[k] == nullptr ||
      amendments->by[k]->client) {
    return word;
  }
  const std::string* shown = &amendments->typed[k];
  for (const Correction* line : amendments->overruled[k]) {
    if (line->client) shown = &line->value;
  }
  return *shown;
}

// The words of a client's identity as the file holds them: first name,
// last name and birth date, each a netstring ("4:Anna,").
std::array<std::string_view, 3> rawWords(std::string_view identity) {
  std::array<std::string_view, 3> words;
  for (std::string_view& word : words) {
    const std::size_t colon = identity.find(':');
    if (colon == std::string_view::npos) break;
    std::size_t length = 0;
    for (char c : identity.substr(0, colon)) {
      length = length * 10 + static_cast<std::size_t>(c - '0');
    }
    word = identity.substr(colon + 1, length);
    identity.remove_prefix(std::min(identity.size(), colon + 2 + length));
  }
  return words;
}

// Where the shown word names a byte of the raw one that is not UTF-8, found
// by walking the two side by side; none when they part otherwise, as every
// byte of another encoding does.
StrayBytes strayBytes(std::string_view raw, std::string_view shown) {
  StrayBytes offsets;
  std::size_t at = 0;
  for (std::size_t r = 0; r < raw.size();) {
    const std::size_t length = utf8SequenceAt(raw, r);
    const std::string named = namedByte(static_cast<unsigned char>(raw[r]));
    const std::string_view expected =
        length > 0 ? raw.substr(r, length) : std::string_view(named);
    if (shown.substr(at, expected.size()) != expected) return {};
    if (length == 0) offsets.push_back(static_cast<std::uint32_t>(at));
    at += expected.size();
    r += length > 0 ? length : 1;
  }
  return at == shown.size() ? offsets : StrayBytes{};
}

// The bits of DateDoubt that the assessment's own date gives.
std::uint8_t dateDoubts(std::uint32_t date, std::uint32_t pageDate) {
  if (date == 0) return kNotADate;
  return pageDate != 0 && date > pageDate ? kAfterPageDate : 0;
}

// The bits of DateDoubt that the birth date gives at the assessment's date:
// a typed birth date that is not a date, one after the assessment, or an
// age that no client of this service has.
std::uint8_t birthDoubts(const std::string& typed, std::uint32_t born,
                         std::uint32_t date) {
  if (typed.empty()) return 0;
  if (born == 0) return kNotADate;
  if (date == 0) return 0;
  if (born > date) return kBornAfterAssessment;
  const std::uint32_t age = wholeYears(born, date);
  if (age > kAgeLimit) return kOverAgeLimit;
  return age < kYoungestAge ? kUnderAgeLimit : 0;
}

// Criterion 4, craving: the one criterion that remission allows.
constexpr std::uint16_t kCraving = 1u << 3;
// Criterion 8, recurrent use in hazardous situations, and criterion 11,
// withdrawal: new at an assessment, each a safety alert.
constexpr std::uint16_t kHazardous = 1u << 7;
constexpr std::uint16_t kWithdrawal = 1u << 10;
// Full criteria of the disorder: 2 or more.
constexpr int kFullCriteria = 2;
// Remission: early after 3 months, sustained after 12.
constexpr std::uint32_t kEarlyMonths = 3;
constexpr std::uint32_t kSustainedMonths = 12;
// Measurement-based care's first look at a treatment, 8 weeks: the least
// time from the baseline to the last score for "not improving", and the
// age under which an episode is new, its plan due.
constexpr std::int64_t kReviewDays = 56;
// The change that counts, up or down: 2 criteria.
constexpr int kChange = 2;
// Due this week: a due date from the page's date to 7 days after it.
constexpr std::int64_t kWeekDays = 7;

// The group of a client's reading: the first whose rule it meets. A record
// that may mislead comes before every group that reads its course, after
// those that call for a decision at once.
CaseGroup groupOf(const CaseReading& r) {
  constexpr std::pair<std::uint32_t, CaseGroup> kUrgent[] = {
      {kRelapse, kGroupRelapse},
      {kWithdrawalNew | kHazardousNew, kGroupSafety},
      {kWorse, kGroupWorse},
  };
  for (const auto& [flags, group] : kUrgent) {
    if ((r.flags & flags) != 0) return group;
  }
  if ((r.flags & kMisleadingRecord) != 0) return kGroupCheckRecord;
  constexpr std::pair<std::uint32_t, CaseGroup> kFlagged[] = {
      {kNew, kGroupNew},
      {kNotImproving, kGroupNotImproving},
      {kLost, kGroupLost},
      {kOverdue, kGroupOverdue},
      {kSameName | kDoubtfulBirth, kGroupCheckRecord},
      {kIncomplete, kGroupIncomplete},
  };
  for (const auto& [flags, group] : kFlagged) {
    if ((r.flags & flags) != 0) return group;
  }
  if (r.remission != Remission::kNone) return kGroupRemission;
  if (r.improving) return kGroupImproving;
  return r.noDisorder ? kGroupNoDisorder : kGroupNoChange;
}

// Whether an assessment met no criterion but craving.
bool clear(const Assessment& a) { return (a.yes & ~kCraving) == 0; }

}  // namespace

int bandOf(const Assessment& a) { return bandNumber(bandFor(a.score)); }

int criteriaMet(const Assessment& a) {
  int met = 0;
  for (std::uint16_t yes = a.yes; yes != 0; yes &= yes - 1) ++met;
  return met;
}

bool complete(const Assessment& a) { return a.allAnswered; }

std::string keyText(std::uint64_t key) {
  std::string text(kKeyDigits, '0');
  for (std::size_t k = kKeyDigits; k-- > 0; key >>= 4u) {
    text[k] = hexDigit(static_cast<unsigned>(key & 0xFu));
  }
  return text;
}

RowOrder rowOrder(std::uint32_t date, std::uint64_t number) {
  return {date == 0, date, number};
}

std::string clientKey(const Client& client) {
  return client.anchor.substr(2, kKeyDigits);
}

const std::string& firstNameOf(const Identity& id) { return std::get<0>(id); }
const std::string& lastNameOf(const Identity& id) { return std::get<1>(id); }
const std::string& bornOf(const Identity& id) { return std::get<2>(id); }

const char* severityOf(const Assessment& a) {
  return a.band >= 0 ? kVerdictTable[static_cast<std::size_t>(a.band)].severity
                     : kNoVerdict;
}

std::vector<std::string> doubtPhrases(const Assessment& a,
                                      const std::string& typed,
                                      const std::string& born,
                                      std::uint32_t pageDate) {
  std::vector<std::string> phrases;
  if ((a.doubts & kNotADate) != 0) {
    phrases.push_back("its assessment date " + typed +
                      " is not a calendar date DD/MM/YYYY");
  }
  if ((a.doubts & kAfterPageDate) != 0) {
    phrases.push_back("its assessment date " + typedForm(a.date) +
                      " is after the page's date " + typedForm(pageDate));
  }
  if ((a.birthDoubts & kNotADate) != 0) {
    phrases.push_back("its birth date " + born +
                      " is not a calendar date DD/MM/YYYY");
  }
  if ((a.birthDoubts & kBornAfterAssessment) != 0) {
    phrases.push_back("its birth date " + born +
                      " is after its assessment date " + typedForm(a.date));
  }
  if ((a.birthDoubts & kOverAgeLimit) != 0) {
    phrases.push_back("its birth date " + born + " makes the client over " +
                      std::to_string(kAgeLimit) + " years old on " +
                      typedForm(a.date));
  }
  if ((a.birthDoubts & kUnderAgeLimit) != 0) {
    phrases.push_back("its birth date " + born + " makes the client under " +
                      std::to_string(kYoungestAge) + " years old on " +
                      typedForm(a.date));
  }
  return phrases;
}

const Assessment& History::add(const ReadReport& report,
                               const Amendments* amendments) {
  const AssessmentRecord& record = report.record;
  Assessment a;
  a.number = report.number;
  a.client = clientIndex(report, amendments);
  a.date = dateNumber(record.todaysDate);
  if (a.date == 0) {
    a.typedDate = static_cast<std::uint32_t>(undatedTexts_.size());
    undatedTexts_.push_back(record.todaysDate);
  }
  a.score = record.yesTally;
  a.band = bandNumber(report.band);
  for (std::size_t k = 0; k < kCriterionCount; ++k) {
    if (record.answers[k] == 'y') a.yes |= static_cast<std::uint16_t>(1u << k);
  }
  a.allAnswered = report.complete;
  a.answered = static_cast<std::uint8_t>(answeredCriteria(record));
  a.consistent = report.consistent;
  a.answers = record.answers;
  a.key = keyBits(report.digest);
  a.doubts = dateDoubts(a.date, settings_.date);
  // An age is judged at a plausible assessment date only: a typo of 2099
  // does not make the birth date doubtful.
  a.birthDoubts =
      birthDoubts(record.dateOfBirth, dateNumber(record.dateOfBirth),
                  a.doubts == 0 ? a.date : 0);
  clients_[a.client].assessments.push_back(
      static_cast<std::uint32_t>(assessments_.size()));
  assessments_.push_back(a);
  return assessments_.back();
}

void History::mend(const ReadReport& report, const Amendments& amendments) {
  Assessment& a = assessments_.back();
  auto& withdrawn = clients_[a.client].withdrawn;
  for (const auto& pair : amendments.withdrawnLines) {
    if (std::find(withdrawn.begin(), withdrawn.end(), pair) ==
        withdrawn.end()) {
      withdrawn.push_back(pair);
    }
  }
  std::vector<FieldMend>& mends = clients_[a.client].mends;
  for (std::size_t k = 0; k < kCorrectedFieldCount; ++k) {
    const Correction* holds = amendments.by[k];
    if (holds == nullptr) continue;
    a.mended |= static_cast<std::uint8_t>(1u << k);
    // One entry per line and the lines it holds over: a record's line
    // mends all its reports alike, and copies of a report share theirs.
    auto same =
        std::find_if(mends.begin(), mends.end(), [&](const FieldMend& m) {
          return m.field == static_cast<CorrectedField>(k) &&
                 m.holds == holds && m.overruled == amendments.overruled[k];
        });
    if (same == mends.end()) {
      FieldMend mend;
      mend.field = static_cast<CorrectedField>(k);
      mend.holds = holds;
      mend.overruled = amendments.overruled[k];
      mend.typed = amendments.typed[k];
      mend.value = fieldOf(report.record, mend.field);
      same = mends.insert(mends.end(), std::move(mend));
    }
    if (!holds->client) same->reports.push_back(a.number);
  }
}

void History::addVoided(const ReadReport& report,
                        const Amendments& amendments) {
  const AssessmentRecord& record = report.record;
  VoidedReport v;
  v.number = report.number;
  v.key = keyBits(report.digest);
  v.client = clientDigest(report);
  v.date = record.todaysDate;
  v.day = dateNumber(record.todaysDate);
  v.identity = Identity(record.firstName, record.lastName, record.dateOfBirth);
  v.score = record.yesTally;
  v.answers = record.answers;
  v.line = amendments.voided;
  voided_.push_back(std::move(v));
}

std::uint32_t History::clientIndex(const ReadReport& report,
                                   const Amendments* amendments) {
  // Kept by its digest, so that a client's names are held once.
  const ReportDigest digest = clientDigest(report);
  const auto found =
      identities_.emplace(digest, static_cast<std::uint32_t>(clients_.size()));
  if (found.second) {
    const AssessmentRecord& record = report.record;
    Client client;
    client.identity = Identity(
        recordWord(record.firstName, amendments, CorrectedField::kFirstName),
        recordWord(record.lastName, amendments, CorrectedField::kLastName),
        recordWord(record.dateOfBirth, amendments, CorrectedField::kBirthDate));
    client.anchor = anchorOf(digest);
    const std::array<std::string_view, 3> raw = rawWords(report.clientIdentity);
    client.stray = {strayBytes(raw[0], record.firstName),
                    strayBytes(raw[1], record.lastName),
                    strayBytes(raw[2], record.dateOfBirth)};
    clients_.push_back(std::move(client));
    keys_.push_back(hexDigits(digest).substr(0, 12));
  }
  return found.first->second;
}

void History::finish() {
  sortClients();
  findDuplicates();
  // Two clients whose digests share a prefix: the later one in the file
  // takes a suffix, so that the earlier one's anchor stays as it was.
  std::set<std::string> anchors;
  for (Client& client : clients_) {
    const std::string base = client.anchor;
    for (int k = 2; !anchors.insert(client.anchor).second; ++k) {
      client.anchor = base + "-" + std::to_string(k);
    }
    makeCourse(client);
  }
  for (std::uint32_t v = 0; v < voided_.size(); ++v) {
    const auto found = identities_.find(voided_[v].client);
    if (found == identities_.end()) {
      voidedAlone_.push_back(v);
    } else {
      clients_[found->second].voided.push_back(v);
    }
  }
  for (Client& client : clients_) {
    std::sort(client.voided.begin(), client.voided.end(),
              [this](std::uint32_t a, std::uint32_t b) {
                return rowOrder(voided_[a].day, voided_[a].number) <
                       rowOrder(voided_[b].day, voided_[b].number);
              });
  }
  orderCaseload();
}

void History::sortClients() {
  order_.resize(clients_.size());
  for (std::uint32_t c = 0; c < order_.size(); ++c) order_[c] = c;
  // The names' letters read once per client, as far as a sort needs them:
  // the last name, a 0 that ends it (below every weight, as the end of a
  // word sorts), then the first name. A name cut short ends the key with a
  // weight above all, so that keys that are then equal go to clientBefore.
  constexpr std::size_t kKeyLetters = 32;
  constexpr std::uint32_t kCut = 0xFFFFFFFFu;
  std::vector<std::vector<std::uint32_t>> letters(clients_.size());
  for (std::uint32_t c = 0; c < clients_.size(); ++c) {
    const Identity& id = clients_[c].identity;
    std::vector<std::uint32_t>& key = letters[c];
    if (!appendLetterWeights(key, lastNameOf(id), kKeyLetters)) {
      key.push_back(kCut);
      continue;
    }
    key.push_back(0);
    if (!appendLetterWeights(key, firstNameOf(id), kKeyLetters)) {
      key.push_back(kCut);
    }
  }
  std::sort(order_.begin(), order_.end(),
            [this, &letters](std::uint32_t a, std::uint32_t b) {
              if (letters[a] != letters[b]) return letters[a] < letters[b];
              return clientBefore(clients_[a], clients_[b]);
            });
  rank_.resize(clients_.size());
  for (std::uint32_t r = 0; r < order_.size(); ++r) rank_[order_[r]] = r;
  for (Client& client : clients_) {
    std::stable_sort(client.assessments.begin(), client.assessments.end(),
                     [this](std::uint32_t a, std::uint32_t b) {
                       const Assessment& x = assessments_[a];
                       const Assessment& y = assessments_[b];
                       return std::make_tuple(x.date == 0, x.date) <
                              std::make_tuple(y.date == 0, y.date);
                     });
  }
}

void History::findDuplicates() {
  // Clients by their names' folded key, in the page's order; in each group
  // of two or more, the clients whose birth dates match, or match with the
  // day and month swapped, joined. One key per client, so that long names
  // are held once.
  std::unordered_map<std::u32string, std::vector<std::uint32_t>> names;
  for (std::uint32_t c : order_) {
    const Client& client = clients_[c];
    const Identity& id = client.identity;
    names[foldedName(lastNameOf(id), client.stray[1]) + U'\0' +
          foldedName(firstNameOf(id), client.stray[0])]
        .push_back(c);
  }
  std::vector<std::vector<std::uint32_t>> groups;
  for (auto& [key, group] : names) {
    if (group.size() >= 2) groups.push_back(std::move(group));
  }
  // In the page's order of their first clients, so that the page is the
  // same whatever the map's order.
  std::sort(groups.begin(), groups.end(),
            [this](const std::vector<std::uint32_t>& a,
                   const std::vector<std::uint32_t>& b) {
              return rankOf(a.front()) < rankOf(b.front());
            });
  for (std::vector<std::uint32_t>& group : groups) {
    const std::vector<std::vector<std::uint32_t>> same = sameBirthDates(group);
    for (const std::vector<std::uint32_t>& set : same) {
      for (const std::vector<std::uint32_t>& one : notApart(set)) {
        if (one.size() < 2) continue;
        for (std::uint32_t c : one) {
          clients_[c].duplicates =
              static_cast<std::int32_t>(duplicates_.size());
        }
        duplicates_.push_back(one);
      }
    }
    flagNamesakes(group, same);
    namesakes_.push_back(std::move(group));
  }
}

bool History::apart(std::uint32_t a, std::uint32_t b) const {
  if (distinct_.empty()) return false;
  return distinct_.count(std::minmax(keys_[a], keys_[b])) > 0;
}

std::vector<std::vector<std::uint32_t>> History::notApart(
    const std::vector<std::uint32_t>& one) const {
  if (distinct_.empty()) return {one};
  // Joined by every pair not kept apart: a pair kept apart that both match
  // a third client stay together through it.
  std::vector<std::size_t> root(one.size());
  const auto find = [&root](std::size_t k) {
    while (root[k] != k) k = root[k] = root[root[k]];
    return k;
  };
  for (std::size_t k = 0; k < one.size(); ++k) root[k] = k;
  for (std::size_t i = 0; i < one.size(); ++i) {
    for (std::size_t j = i + 1; j < one.size(); ++j) {
      if (!apart(one[i], one[j])) root[find(j)] = find(i);
    }
  }
  std::map<std::size_t, std::vector<std::uint32_t>> sets;
  for (std::size_t k = 0; k < one.size(); ++k) sets[find(k)].push_back(one[k]);
  std::vector<std::vector<std::uint32_t>> out;
  for (auto& [r, set] : sets) out.push_back(std::move(set));
  return out;
}

void History::flagNamesakes(
    const std::vector<std::uint32_t>& group,
    const std::vector<std::vector<std::uint32_t>>& same) {
  for (std::uint32_t c : group) {
    clients_[c].namesakes = static_cast<std::int32_t>(namesakes_.size());
  }
  // Another birth date among them: not one that matches as a duplicate.
  if (same.size() < 2) return;
  for (const std::vector<std::uint32_t>& set : same) {
    for (std::uint32_t c : set) {
      const bool other = std::any_of(
          same.begin(), same.end(), [&](const std::vector<std::uint32_t>& o) {
            return &o != &set &&
                   std::any_of(o.begin(), o.end(),
                               [&](std::uint32_t d) { return !apart(c, d); });
          });
      if (other) clients_[c].course.flags |= kSameName;
    }
  }
}

std::vector<std::vector<std::uint32_t>> History::sameBirthDates(
    const std::vector<std::uint32_t>& group) const {
  // Each client joined to the first with its birth date, or with the date
  // swapped: a small union of sets over the group.
  std::vector<std::size_t> root(group.size());
  const auto find = [&root](std::size_t k) {
    while (root[k] != k) k = root[k] = root[root[k]];
    return k;
  };
  std::map<std::u32string, std::size_t> first;
  for (std::size_t k = 0; k < group.size(); ++k) {
    const Client& client = clients_[group[k]];
    root[k] = k;
    const auto found =
        first.emplace(matchForm(bornOf(client.identity), client.stray[2]), k);
    if (!found.second) root[k] = find(found.first->second);
  }
  for (std::size_t k = 0; k < group.size(); ++k) {
    const std::string swapped =
        swappedDayAndMonth(bornOf(clients_[group[k]].identity));
    if (swapped.empty()) continue;
    const auto found = first.find(matchForm(swapped));
    if (found != first.end()) root[find(k)] = find(found->second);
  }
  std::map<std::size_t, std::vector<std::uint32_t>> sets;
  for (std::size_t k = 0; k < group.size(); ++k) {
    sets[find(k)].push_back(group[k]);
  }
  std::vector<std::vector<std::uint32_t>> out;
  for (auto& [r, one] : sets) out.push_back(std::move(one));
  return out;
}

void History::makeCourse(Client& client) {
  Course& course = client.course;
  course.latest = client.assessments.back();
  bool dated = false;
  for (std::uint32_t k : client.assessments) {
    const Assessment& a = assessments_[k];
    if (complete(a)) course.highest = std::max(course.highest, a.score);
    if (a.birthDoubts != 0) course.flags |= kDoubtfulBirth;
    if (a.doubts != 0) {
      course.flags |= kImplausibleDate;
      course.doubtful.push_back(k);
      continue;
    }
    course.latest = k;
    dated = true;
    if (complete(a)) course.scored.push_back(k);
  }
  if (client.duplicates >= 0) course.flags |= kPossibleDuplicate;
  if (dated && !complete(assessments_[course.latest])) {
    course.flags |= kIncomplete;
  }
  findConflicts(course);
  findEpisodes(course);
  const CaseReading reading = readCourse(course, dated);
  course.flags = reading.flags;
  course.group = groupOf(reading);
}

void History::findConflicts(Course& course) const {
  const std::vector<std::uint32_t>& scored = course.scored;
  for (std::size_t k = 1; k < scored.size(); ++k) {
    const Assessment& a = assessments_[scored[k - 1]];
    const Assessment& b = assessments_[scored[k]];
    if (a.date != b.date || a.score == b.score) continue;
    if (course.conflictDays.empty() || course.conflictDays.back() != a.date) {
      course.conflictDays.push_back(a.date);
    }
  }
  if (!course.conflictDays.empty()) course.flags |= kSameDay;
}

void History::findEpisodes(Course& course) const {
  const std::vector<std::uint32_t>& scored = course.scored;
  // The run of assessments with no criterion but craving that ends at the
  // one at hand, and the last that met full criteria before it.
  std::size_t run = scored.size();
  std::size_t full = scored.size();
  // The remission reached since the last full criteria, which a criterion
  // other than craving ends but only full criteria turn into a relapse.
  Remission reached = Remission::kNone;
  for (std::size_t k = 0; k < scored.size(); ++k) {
    const Assessment& a = assessments_[scored[k]];
    course.remission = Remission::kNone;
    if (clear(a)) {
      if (run == scored.size()) run = k;
      if (full == scored.size()) continue;
      const std::uint32_t start = assessments_[scored[run]].date;
      if (a.date >= monthsAfter(start, kSustainedMonths)) {
        course.remission = Remission::kSustained;
      } else if (a.date >= monthsAfter(start, kEarlyMonths)) {
        course.remission = Remission::kEarly;
      }
      if (course.remission != Remission::kNone) reached = course.remission;
      continue;
    }
    run = scored.size();
    if (criteriaMet(a) < kFullCriteria) continue;
    // Full criteria after a remission: a relapse, which begins an episode.
    if (reached != Remission::kNone) {
      course.episode = k;
      course.relapseAfter = reached;
    }
    reached = Remission::kNone;
    full = k;
  }
  if (course.remission == Remission::kNone) return;
  course.fullCriteria = scored[full];
  course.remissionFrom = scored[run];
  course.remissionTo = scored.back();
  // The most severe level met in the episode before the remission, which
  // the remission's code follows: the criteria met, 0 to 11, are always on
  // the scale.
  for (std::size_t k = course.episode; k < run; ++k) {
    course.remissionBand =
        std::max(course.remissionBand,
                 bandNumber(bandFor(criteriaMet(assessments_[scored[k]]))));
  }
}

CaseReading History::readCourse(Course& course, bool dated) const {
  CaseReading r{course.flags, false, false, course.remission};
  const std::vector<std::uint32_t>& scored = course.scored;
  if (scored.empty() || settings_.date == 0) return r;
  const std::int64_t today = dayNumber(settings_.date);
  const Assessment& last = assessments_[scored.back()];
  const std::int64_t lastDay = dayNumber(last.date);
  const std::int64_t due = lastDay + settings_.overdueDays;
  const bool overdue = today > due;
  if (!overdue && due - today <= kWeekDays) r.flags |= kDueThisWeek;
  // Contact: any interview of a plausible date, complete or not. A client
  // lost to follow-up is overdue too, and flagged as the graver of the two.
  if (dated && today - dayNumber(assessments_[course.latest].date) >
                   2 * static_cast<std::int64_t>(settings_.overdueDays)) {
    r.flags |= kLost;
  } else if (overdue) {
    r.flags |= kOverdue;
  }
  if (scored.size() >= 2) {
    const Assessment& before = assessments_[scored[scored.size() - 2]];
    const std::uint16_t fresh = last.yes & ~before.yes;
    if ((fresh & kWithdrawal) != 0) r.flags |= kWithdrawalNew;
    if ((fresh & kHazardous) != 0) r.flags |= kHazardousNew;
  }
  // The episode: its age from its start to the page's date, and whether its
  // first score is still the last (a plan not yet reviewed).
  const Assessment& start = assessments_[scored[course.episode]];
  const bool single = course.episode + 1 == scored.size();
  const bool young = today - dayNumber(start.date) < kReviewDays;
  if (course.relapseAfter != Remission::kNone && (single || young)) {
    r.flags |= kRelapse;
  }
  findTrend(course);
  bool worse = false;
  if (course.last != kNoAssessment) {
    const Assessment& t = assessments_[course.last];
    const Assessment& b = assessments_[course.baseline];
    worse = t.score - b.score >= kChange ||
            (course.previous != kNoAssessment &&
             t.score - assessments_[course.previous].score >= kChange);
    const bool fell = b.score - t.score >= kChange;
    r.improving = fell && course.remission == Remission::kNone;
    if (t.score >= kFullCriteria && !fell && !overdue &&
        course.remission == Remission::kNone &&
        dayNumber(t.date) - dayNumber(b.date) >= kReviewDays) {
      r.flags |= kNotImproving;
    }
  }
  if (worse) r.flags |= kWorse;
  if (last.score >= kFullCriteria && !overdue &&
      (single || (young && !worse))) {
    r.flags |= kNew;
  }
  r.noDisorder =
      std::all_of(scored.begin() + static_cast<std::ptrdiff_t>(course.episode),
                  scored.end(), [this](std::uint32_t k) {
                    return assessments_[k].score < kFullCriteria;
                  });
  return r;
}

void History::findTrend(Course& course) const {
  const std::vector<std::uint32_t>& scored = course.scored;
  const auto conflicted = [&course](std::uint32_t date) {
    return std::binary_search(course.conflictDays.begin(),
                              course.conflictDays.end(), date);
  };
  for (std::size_t k = course.episode; k < scored.size(); ++k) {
    const Assessment& a = assessments_[scored[k]];
    if (conflicted(a.date)) continue;
    if (course.baseline == kNoAssessment) course.baseline = scored[k];
    if (course.last != kNoAssessment &&
        assessments_[course.last].date != a.date) {
      course.previous = course.last;
    }
    course.last = scored[k];
  }
  // The one before on another day may lie in the episode before: a relapse
  // is compared with the remission it ended.
  if (course.previous != kNoAssessment || course.last == kNoAssessment) return;
  const std::uint32_t lastDate = assessments_[course.last].date;
  for (std::size_t k = course.episode; k-- > 0;) {
    const Assessment& a = assessments_[scored[k]];
    if (a.date != lastDate && !conflicted(a.date)) {
      course.previous = scored[k];
      return;
    }
  }
}

void History::orderCaseload() {
  std::vector<std::uint32_t> rank(clients_.size());
  for (std::uint32_t r = 0; r < order_.size(); ++r) rank[order_[r]] = r;
  // By group; within one, the higher last score first, then the longer
  // time since it; a client without a complete assessment last; then by
  // name. A record to check goes by the highest score of any of its
  // assessments, so that a severe score of a mistyped date ranks as severe.
  struct Place {
    CaseGroup group;
    bool none;
    int score;
    std::uint32_t date;
    std::uint32_t cluster;
  };
  std::vector<Place> places(clients_.size());
  for (std::uint32_t c = 0; c < clients_.size(); ++c) {
    const Course& course = clients_[c].course;
    const bool none = course.scored.empty();
    const bool check = course.group == kGroupCheckRecord;
    places[c] = {course.group, none && !check,
                 check  ? course.highest
                 : none ? 0
                        : assessments_[course.scored.back()].score,
                 none ? 0u : assessments_[course.scored.back()].date, rank[c]};
  }
  // Possible duplicates stand together, in the first group that any of
  // them is in, ranked as the most pressing of them: one person's halves
  // read side by side.
  for (const std::vector<std::uint32_t>& same : duplicates_) {
    Place joint = places[same.front()];
    bool dated = false;
    for (std::uint32_t c : same) {
      const Place& p = places[c];
      joint.group = std::min(joint.group, p.group);
      joint.none = joint.none && p.none;
      joint.score = std::max(joint.score, p.score);
      if (!p.none) joint.date = dated ? std::min(joint.date, p.date) : p.date;
      dated = dated || !p.none;
      joint.cluster = std::min(joint.cluster, p.cluster);
    }
    for (std::uint32_t c : same) {
      clients_[c].course.group = joint.group;
      places[c] = joint;
    }
  }
  caseload_ = order_;
  const auto key = [&places, &rank](std::uint32_t c) {
    const Place& p = places[c];
    return std::make_tuple(p.group, p.none, -p.score, p.date, p.cluster,
                           rank[c]);
  };
  std::sort(
      caseload_.begin(), caseload_.end(),
      [&key](std::uint32_t a, std::uint32_t b) { return key(a) < key(b); });
}

}  // namespace voruvezirud
