#include "export/base/corrections.h"

#include <algorithm>

#include "export/base/calendar.h"
#include "export/base/report_fields.h"
#include "platform/sha256.h"
#include "platform/text.h"

namespace voruvezirud {
namespace {

constexpr char kReportTarget[] = "report:";
constexpr char kClientTarget[] = "client:";
constexpr char kLineTarget[] = "line:";
constexpr std::size_t kFields = 7;
// The words that a merge gives a merged-away record's reports, in the order
// of MergeRecord::words.
constexpr std::array<CorrectedField, 3> kMergedWords = {
    CorrectedField::kFirstName, CorrectedField::kLastName,
    CorrectedField::kBirthDate};

// The line's tab-separated fields; false when there are not exactly seven.
bool splitFields(std::string_view line,
                 std::array<std::string_view, kFields>* fields) {
  std::size_t at = 0;
  for (std::size_t k = 0; k < kFields; ++k) {
    const std::size_t tab = line.find('\t', at);
    if ((tab == std::string_view::npos) != (k + 1 == kFields)) return false;
    (*fields)[k] = line.substr(
        at, tab == std::string_view::npos ? std::string_view::npos : tab - at);
    at = tab + 1;
  }
  return true;
}

bool startsWith(std::string_view text, std::string_view start) {
  return text.substr(0, start.size()) == start;
}

bool isKey(std::string_view text) {
  return text.size() == kKeyDigits &&
         std::all_of(text.begin(), text.end(), [](char c) {
           return isAsciiDigit(c) || (c >= 'a' && c <= 'f');
         });
}

// A line number: decimal digits, no leading zero, at most 18 of them.
bool lineNumber(std::string_view text, std::uint64_t* line) {
  if (text.empty() || text.size() > 18 || text[0] == '0' ||
      !std::all_of(text.begin(), text.end(), isAsciiDigit)) {
    return false;
  }
  *line = 0;
  for (const char c : text) *line = *line * 10 + (c - '0');
  return true;
}

// Reads the line's target into the correction; false with why.
bool parseTarget(std::string_view target, Correction* correction,
                 std::string* why) {
  const CorrectionKind& kind = *correction->kind;
  if (kind.action == CorrectionAction::kWithdraw) {
    if (startsWith(target, kLineTarget) &&
        lineNumber(target.substr(sizeof kLineTarget - 1),
                   &correction->withdrawnLine)) {
      return true;
    }
    *why = "a withdrawal names the line it withdraws as line:N";
    return false;
  }
  correction->client = startsWith(target, kClientTarget);
  if (!correction->client && !startsWith(target, kReportTarget)) {
    *why = "the target is neither report:KEY nor client:KEY";
    return false;
  }
  if (correction->client && kind.reportOnly) {
    *why = std::string(kind.name) + " names a report (report:KEY)";
    return false;
  }
  if (!correction->client && joinsRecords(kind)) {
    *why = std::string(kind.name) + " names two typed records (client:KEY)";
    return false;
  }
  const std::string_view key = target.substr(
      correction->client ? sizeof kClientTarget - 1 : sizeof kReportTarget - 1);
  if (!isKey(key)) {
    *why = "a key is 12 lower-case hex digits";
    return false;
  }
  correction->key = std::string(key);
  return true;
}

// A merge's or distinct line's value: the other record, client:KEY, not
// the target's own; false with why.
bool parseOtherRecord(std::string_view value, Correction* correction,
                      std::string* why) {
  const std::string_view key = value.substr(sizeof kClientTarget - 1);
  if (!startsWith(value, kClientTarget) || !isKey(key)) {
    *why = std::string(correction->kind->name) +
           " takes the other typed record as client:KEY";
    return false;
  }
  if (key == correction->key) {
    *why = "it names one typed record twice";
    return false;
  }
  correction->otherKey = std::string(key);
  return true;
}

// Checks the value against what the kind takes; false with why.
bool checkValue(std::string_view value, const CorrectionKind& kind,
                std::string* why) {
  if (!kind.takesValue) {
    if (value.empty()) return true;
    *why = std::string(kind.name) + " takes no value";
    return false;
  }
  if (kind.dateValue) {
    if (dateNumber(value) != 0) return true;
    *why = "the value is not a date DD/MM/YYYY";
    return false;
  }
  if (const char* problem = fieldProblem(value)) {
    *why = std::string("the value is ") + problem;
    return false;
  }
  return true;
}

// Checks the line's words: the date, the account, the person, the reason.
bool checkWords(const std::array<std::string_view, kFields>& fields,
                std::string* why) {
  if (dateNumber(fields[0]) == 0) {
    *why = "its date is not a date DD/MM/YYYY";
    return false;
  }
  constexpr std::pair<std::size_t, const char*> kWords[] = {
      {1, "the account"}, {2, "the person"}, {6, "the reason"}};
  for (const auto& [at, name] : kWords) {
    if (const char* problem = fieldProblem(fields[at])) {
      *why = std::string(name) + " is " + problem;
      return false;
    }
  }
  return true;
}

}  // namespace

bool joinsRecords(const CorrectionKind& kind) {
  return kind.action == CorrectionAction::kMerge ||
         kind.action == CorrectionAction::kDistinct;
}

bool Amendments::any() const {
  return voided != nullptr || withdrawn || merge != nullptr || mendsWords();
}

bool Amendments::mendsWords() const {
  return std::any_of(by.begin(), by.end(),
                     [](const Correction* line) { return line != nullptr; });
}

std::string keyOf(const ReportDigest& digest) {
  return hexDigits(digest).substr(0, kKeyDigits);
}

const CorrectionKind* correctionKind(std::string_view name) {
  for (const CorrectionKind& kind : kCorrectionKinds) {
    if (name == kind.name) return &kind;
  }
  return nullptr;
}

const char* fieldProblem(std::string_view text) {
  if (text.empty()) return "empty";
  if (text.size() > kMaxCorrectionLineBytes / 4) return "too long";
  if (!isValidUtf8(text)) return "not UTF-8";
  if (withControlsNamed(text).size() != text.size()) {
    return "holding a control character";
  }
  return nullptr;
}

bool parseCorrection(std::string_view line, Correction* correction,
                     std::string* why) {
  if (line.size() > kMaxCorrectionLineBytes) {
    *why = "the line is longer than 64 KiB";
    return false;
  }
  if (!isValidUtf8(line)) {
    *why = "the line is not UTF-8";
    return false;
  }
  std::array<std::string_view, kFields> fields;
  if (!splitFields(line, &fields)) {
    *why = "the line has not 7 fields separated by tabs";
    return false;
  }
  if (!checkWords(fields, why)) return false;
  correction->kind = correctionKind(fields[3]);
  if (correction->kind == nullptr) {
    *why = "no such correction '" + withControlsNamed(fields[3]) + "'";
    return false;
  }
  if (!parseTarget(fields[4], correction, why)) return false;
  if (joinsRecords(*correction->kind)
          ? !parseOtherRecord(fields[5], correction, why)
          : !checkValue(fields[5], *correction->kind, why)) {
    return false;
  }
  correction->written = std::string(fields[0]);
  correction->account = std::string(fields[1]);
  correction->person = std::string(fields[2]);
  correction->value = std::string(fields[5]);
  correction->reason = std::string(fields[6]);
  return true;
}

std::string correctionLine(const Correction& correction) {
  const bool withdraw = correction.kind->action == CorrectionAction::kWithdraw;
  const std::string target =
      withdraw ? kLineTarget + std::to_string(correction.withdrawnLine)
               : (correction.client ? kClientTarget : kReportTarget) +
                     correction.key;
  std::string line;
  for (const std::string* field :
       {&correction.written, &correction.account, &correction.person}) {
    line += *field;
    line += '\t';
  }
  return line + correction.kind->name + '\t' + target + '\t' +
         correction.value + '\t' + correction.reason;
}

const std::string& fieldOf(const AssessmentRecord& record,
                           CorrectedField field) {
  switch (field) {
    case CorrectedField::kAssessmentDate:
      return record.todaysDate;
    case CorrectedField::kFirstName:
      return record.firstName;
    case CorrectedField::kLastName:
      return record.lastName;
    case CorrectedField::kBirthDate:
      break;
  }
  return record.dateOfBirth;
}

std::string& fieldOf(AssessmentRecord& record, CorrectedField field) {
  const AssessmentRecord& stands = record;
  return const_cast<std::string&>(fieldOf(stands, field));
}

void Corrections::read(std::string_view bytes) {
  // A byte order mark, which Notepad may write, starts no correction.
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  SourcePlace place{1, bytes.substr(0, 3) == kByteOrderMark ? 3u : 0u};
  while (place.offset < bytes.size()) {
    const std::size_t end = bytes.find('\n', place.offset);
    std::string_view line = bytes.substr(
        place.offset, end == std::string_view::npos ? std::string_view::npos
                                                    : end - place.offset);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    Correction correction;
    correction.place = place;
    std::string why;
    if (end == std::string_view::npos) {
      bad_.push_back({place, "the last line has no line end: it is cut off"});
    } else if (!parseCorrection(line, &correction, &why)) {
      bad_.push_back({place, why});
    } else {
      lines_.push_back(std::move(correction));
      withdrawn_.push_back(false);
      withdrawnBy_.push_back(0);
      used_.push_back(false);
      index(lines_.size() - 1);
    }
    if (end == std::string_view::npos) break;
    place = {place.line + 1, end + 1};
  }
}

void Corrections::index(std::size_t at) {
  const Correction& line = lines_[at];
  if (joinsRecords(*line.kind)) {
    pairs_.push_back(at);
    byLine_[line.place.line] = at;
    pairKeys_.insert(line.key);
    pairKeys_.insert(line.otherKey);
    if (line.kind->action == CorrectionAction::kMerge) {
      for (const std::string* key : {&line.key, &line.otherKey}) {
        records_[*key].key = *key;
      }
    }
    return;
  }
  if (line.kind->action != CorrectionAction::kWithdraw) {
    (line.client ? byClient_ : byReport_)[line.key].push_back(at);
    byLine_[line.place.line] = at;
    return;
  }
  // A withdrawal names an earlier correction, and not a withdrawal.
  const auto target = byLine_.find(line.withdrawnLine);
  if (target == byLine_.end()) {
    bad_.push_back({line.place, "line " + std::to_string(line.withdrawnLine) +
                                    " is no earlier correction to withdraw"});
    used_[at] = true;
    return;
  }
  withdrawn_[target->second] = true;
  withdrawnBy_[target->second] = at;
  used_[at] = true;
}

const Correction* Corrections::atLine(std::uint64_t line) const {
  const auto found = byLine_.find(line);
  return found == byLine_.end() ? nullptr : &lines_[found->second];
}

namespace {

// The line is about the report: the newest so far, when it is later.
void noteNewest(const Correction& line, Amendments* amendments) {
  if (!amendments->named || line.place.offset > amendments->newestLine) {
    amendments->newestLine = line.place.offset;
  }
  amendments->named = true;
}

}  // namespace

Amendments Corrections::amendmentsFor(const ReportDigest& report,
                                      const ReportDigest& client) {
  Amendments amendments;
  // In file order, so that a later line holds over an earlier one whether
  // it names the report or its record.
  std::vector<std::size_t> named;
  for (const auto& [map, digest] :
       {std::pair{&byReport_, &report}, std::pair{&byClient_, &client}}) {
    const auto found = map->find(keyOf(*digest));
    if (found != map->end()) {
      named.insert(named.end(), found->second.begin(), found->second.end());
    }
  }
  std::sort(named.begin(), named.end());
  const std::string clientKey = keyOf(client);
  // Only the keys that pair lines name are kept: a file has many clients.
  if (pairKeys_.count(clientKey) > 0) seenClients_.insert(clientKey);
  const auto record = records_.find(clientKey);
  if (record != records_.end() && !record->second.family.empty()) {
    amendments.merge = &record->second;
    // Its reports are sent again when its family's merges change, and
    // only a record merged away has reports that change.
    if (record->second.movedOnce) {
      if (!amendments.named ||
          record->second.newestLine > amendments.newestLine) {
        amendments.newestLine = record->second.newestLine;
      }
      amendments.named = true;
    }
  }
  for (const std::size_t at : named) {
    used_[at] = true;
    noteNewest(lines_[withdrawn_[at] ? withdrawnBy_[at] : at], &amendments);
    if (withdrawn_[at]) {
      amendments.withdrawn = true;
      amendments.withdrawnLines.emplace_back(&lines_[at],
                                             &lines_[withdrawnBy_[at]]);
      continue;
    }
    const Correction& line = lines_[at];
    if (line.kind->action == CorrectionAction::kVoid) {
      amendments.voided = &line;
    } else {
      const auto field = static_cast<std::size_t>(line.kind->field);
      if (amendments.by[field] != nullptr) {
        amendments.overruled[field].push_back(amendments.by[field]);
      }
      amendments.by[field] = &line;
    }
  }
  return amendments;
}

std::vector<BadCorrection> Corrections::unused() const {
  std::vector<BadCorrection> unused;
  for (std::size_t at = 0; at < lines_.size(); ++at) {
    const Correction& line = lines_[at];
    if (!used_[at] && joinsRecords(*line.kind)) {
      if (seenClients_.count(line.key) == 0 ||
          seenClients_.count(line.otherKey) == 0) {
        unused.push_back({line.place, "a key names no typed record"});
      }
      continue;
    }
    if (!used_[at]) {
      unused.push_back({lines_[at].place, lines_[at].client
                                              ? "the key names no typed record"
                                              : "the key names no report"});
    }
  }
  return unused;
}

void applyAmendments(Amendments& amendments, AssessmentRecord& record) {
  for (std::size_t k = 0; k < kCorrectedFieldCount; ++k) {
    if (amendments.by[k] != nullptr) {
      std::string& field = fieldOf(record, static_cast<CorrectedField>(k));
      amendments.typed[k] = std::move(field);
      field = amendments.by[k]->value;
    }
  }
  const MergeRecord* merged = amendments.merge;
  if (merged == nullptr || merged->survivor == nullptr) return;
  // A merged-away record's reports take the survivor's words, where they
  // differ, with the merge as their correction.
  for (std::size_t w = 0; w < kMergedWords.size(); ++w) {
    const std::size_t k = static_cast<std::size_t>(kMergedWords[w]);
    std::string& field = fieldOf(record, kMergedWords[w]);
    if (field == merged->survivor->words[w]) continue;
    if (amendments.by[k] == nullptr) amendments.typed[k] = std::move(field);
    amendments.by[k] = merged->mergedBy;
    field = merged->survivor->words[w];
  }
}

void Corrections::noteRecord(const ReadReport& report) {
  const auto found = records_.find(keyOf(clientDigest(report)));
  if (found == records_.end() || found->second.found) return;
  MergeRecord& record = found->second;
  record.found = true;
  record.identity = report.clientIdentity;
  record.digest = clientDigest(report);
  record.words = {report.record.firstName, report.record.lastName,
                  report.record.dateOfBirth};
}

void Corrections::ownWords(MergeRecord& record) const {
  const auto lines = byClient_.find(record.key);
  if (lines == byClient_.end()) return;
  for (const std::size_t at : lines->second) {
    if (withdrawn_[at]) continue;
    for (std::size_t w = 0; w < kMergedWords.size(); ++w) {
      if (lines_[at].kind->field == kMergedWords[w]) {
        record.words[w] = lines_[at].value;
      }
    }
  }
}

bool Corrections::reaches(const std::string& from,
                          const std::string& to) const {
  std::string at = from;
  // A chain is at most as long as there are merge lines.
  for (std::size_t steps = 0; steps <= pairs_.size(); ++steps) {
    if (at == to) return true;
    const auto up = mergedBy_.find(at);
    if (up == mergedBy_.end()) return false;
    at = lines_[up->second].key;
  }
  return true;
}

std::string Corrections::survivorKey(const std::string& key) const {
  std::string at = key;
  for (auto up = mergedBy_.find(at); up != mergedBy_.end();
       up = mergedBy_.find(at)) {
    at = lines_[up->second].key;
  }
  return at;
}

void Corrections::resolveMerges(bool noted) {
  for (auto& [key, record] : records_) ownWords(record);
  for (const std::size_t at : pairs_) {
    if (withdrawn_[at]) continue;
    const Correction& line = lines_[at];
    used_[at] = true;
    const bool merge = line.kind->action == CorrectionAction::kMerge;
    if (merge && !noted) {
      bad_.push_back({line.place,
                      "a merge needs the report file itself, which is read "
                      "twice, not standard input"});
    } else if (merge &&
               (!records_[line.key].found || !records_[line.otherKey].found)) {
      bad_.push_back({line.place, "a key names no typed record"});
    } else if (merge && reaches(line.key, line.otherKey)) {
      bad_.push_back(
          {line.place, "client:" + line.key +
                           " is merged into client:" + line.otherKey +
                           " already: the merge would close a "
                           "cycle"});
    } else if (merge) {
      mergedBy_[line.otherKey] = at;
      records_[line.otherKey].movedOnce = true;
    } else if (survivorKey(line.key) == survivorKey(line.otherKey)) {
      bad_.push_back({line.place,
                      "the two records are one client by a merge: withdraw "
                      "the merge instead"});
    } else {
      used_[at] = false;  // used once both records are met
    }
  }
  joinFamilies();
  std::stable_sort(bad_.begin(), bad_.end(),
                   [](const BadCorrection& a, const BadCorrection& b) {
                     return a.place.offset < b.place.offset;
                   });
}

void Corrections::joinFamilies() {
  // A union of sets over the records that merge lines join, withdrawn lines
  // too, so that what a withdrawal takes back is sent again as it now is.
  std::map<std::string, std::string> root;
  const auto find = [&root](std::string key) {
    while (root[key] != key) key = root[key];
    return key;
  };
  for (auto& [key, record] : records_) root[key] = key;
  std::map<std::string, std::uint64_t> newest;
  for (const std::size_t at : pairs_) {
    const Correction& line = lines_[at];
    if (line.kind->action != CorrectionAction::kMerge ||
        !records_[line.key].found || !records_[line.otherKey].found) {
      continue;
    }
    if (withdrawn_[at]) records_[line.otherKey].movedOnce = true;
    const std::string a = find(line.key);
    const std::string b = find(line.otherKey);
    root[b] = a;
    std::uint64_t when = line.place.offset;
    if (withdrawn_[at]) when = lines_[withdrawnBy_[at]].place.offset;
    newest[a] = std::max({newest[a], newest[b], when});
  }
  std::map<std::string, std::vector<const MergeRecord*>> families;
  for (auto& [key, record] : records_) {
    if (record.found) families[find(key)].push_back(&record);
  }
  for (auto& [key, record] : records_) {
    const auto up = mergedBy_.find(key);
    if (up != mergedBy_.end()) {
      record.mergedBy = &lines_[up->second];
      record.survivor = &records_[survivorKey(key)];
    }
    const std::vector<const MergeRecord*>& family = families[find(key)];
    if (record.found && family.size() > 1) {
      record.family = family;
      record.newestLine = newest[find(key)];
    }
  }
}

std::vector<std::pair<std::string, std::string>> Corrections::distinctPairs()
    const {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const std::size_t at : pairs_) {
    const Correction& line = lines_[at];
    if (line.kind->action != CorrectionAction::kDistinct || withdrawn_[at]) {
      continue;
    }
    const std::string a = survivorKey(line.key);
    const std::string b = survivorKey(line.otherKey);
    if (a != b) pairs.emplace_back(std::min(a, b), std::max(a, b));
  }
  return pairs;
}

}  // namespace voruvezirud
