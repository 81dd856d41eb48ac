// The clients' histories that the page is written from.
#include "export/html/history.h"

#include <algorithm>
#include <optional>

#include "export/html/collation.h"
#include "export/report_fields.h"
#include "platform/sha256.h"

namespace voruvezirud {
namespace {

// Last name, then first name, by their letters as a reader expects them in
// a list; then the birth date, as a date when it is one, and the dates that
// are not after them; diacritics, case and the bytes decide only ties.
bool clientBefore(const Identity& a, const Identity& b) {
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
  return false;
}

}  // namespace

bool complete(const Assessment& a) { return a.answered == kCriterionCount; }

const std::string& firstNameOf(const Identity& id) { return std::get<0>(id); }
const std::string& lastNameOf(const Identity& id) { return std::get<1>(id); }
const std::string& bornOf(const Identity& id) { return std::get<2>(id); }

std::uint32_t dateNumber(const std::string& typed) {
  const std::optional<std::string> iso = fhirDate(typed);
  if (!iso) return 0;
  std::uint32_t number = 0;
  for (char c : *iso) {
    if (c != '-') number = number * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return number;
}

std::string twoDigits(std::uint32_t value) {
  return std::string(1, static_cast<char>('0' + value / 10 % 10)) +
         static_cast<char>('0' + value % 10);
}

std::string typedForm(std::uint32_t date) {
  return twoDigits(date % 100) + "/" + twoDigits(date / 100 % 100) + "/" +
         twoDigits(date / 1000000) + twoDigits(date / 10000 % 100);
}

const char* severityOf(const Assessment& a) {
  return a.band >= 0 ? kVerdictTable[static_cast<std::size_t>(a.band)].severity
                     : kNoVerdict;
}

void History::add(const ReadReport& report) {
  const AssessmentRecord& record = report.record;
  Assessment a;
  a.number = report.number;
  a.client = clientIndex(report);
  a.date = dateNumber(record.todaysDate);
  if (a.date == 0) {
    a.typedDate = static_cast<std::uint32_t>(undatedTexts_.size());
    undatedTexts_.push_back(record.todaysDate);
  }
  a.score = record.yesTally;
  if (report.band != nullptr) {
    a.band = static_cast<int>(bandIndex(*report.band));
  }
  for (std::size_t k = 0; k < kCriterionCount; ++k) {
    if (record.answers[k] == 'y') a.yes |= static_cast<std::uint16_t>(1u << k);
  }
  a.answered = static_cast<std::uint8_t>(answeredCriteria(record));
  a.consistent = report.consistent;
  clients_[a.client].assessments.push_back(
      static_cast<std::uint32_t>(assessments_.size()));
  assessments_.push_back(a);
}

std::uint32_t History::clientIndex(const ReadReport& report) {
  // Kept by its digest, so that a client's names are held once.
  const auto found =
      identities_.emplace(sha256(report.clientIdentity),
                          static_cast<std::uint32_t>(clients_.size()));
  if (found.second) {
    const AssessmentRecord& record = report.record;
    clients_.push_back(Client{
        Identity(record.firstName, record.lastName, record.dateOfBirth), {}});
  }
  return found.first->second;
}

void History::sort() {
  order_.resize(clients_.size());
  for (std::uint32_t c = 0; c < order_.size(); ++c) order_[c] = c;
  std::sort(order_.begin(), order_.end(),
            [this](std::uint32_t a, std::uint32_t b) {
              return clientBefore(clients_[a].identity, clients_[b].identity);
            });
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

}  // namespace voruvezirud
