#include "export/fhir/fhir_reply.h"

#include <nlohmann/json.hpp>
#include <vector>

namespace voruvezirud {
namespace {

using Json = nlohmann::json;

// Where a value stands in a reply, as far as judging it goes.
enum class Slot {
  kRoot,
  kResourceType,
  kType,
  kEntryList,
  kEntry,
  kResponse,
  kStatus,
  kOutcome,
  kIssueList,
  kIssue,
  kDetails,
  kDetailsText,
  kDiagnostics,
  // Anything else, which is skipped whatever it holds.
  kOther,
};

// The slots whose value a reply cannot do without: one of another type
// makes the reply no transaction-response. Texts meant for a person only
// are skipped when they are not texts.
bool isJudged(Slot slot) {
  return slot == Slot::kResourceType || slot == Slot::kType ||
         slot == Slot::kEntryList || slot == Slot::kEntry ||
         slot == Slot::kResponse || slot == Slot::kStatus;
}

// The slot of a value under a container in `parent`, at `key` for an object.
Slot slotUnder(Slot parent, const std::string& key) {
  switch (parent) {
    case Slot::kRoot:
      if (key == "resourceType") return Slot::kResourceType;
      if (key == "type") return Slot::kType;
      if (key == "entry") return Slot::kEntryList;
      if (key == "issue") return Slot::kIssueList;
      return Slot::kOther;
    case Slot::kEntryList:
      return Slot::kEntry;
    case Slot::kEntry:
      return key == "response" ? Slot::kResponse : Slot::kOther;
    case Slot::kResponse:
      if (key == "status") return Slot::kStatus;
      if (key == "outcome") return Slot::kOutcome;
      return Slot::kOther;
    case Slot::kOutcome:
      return key == "issue" ? Slot::kIssueList : Slot::kOther;
    case Slot::kIssueList:
      return Slot::kIssue;
    case Slot::kIssue:
      if (key == "details") return Slot::kDetails;
      if (key == "diagnostics") return Slot::kDiagnostics;
      return Slot::kOther;
    case Slot::kDetails:
      return key == "text" ? Slot::kDetailsText : Slot::kOther;
    default:
      return Slot::kOther;
  }
}

// What a slot must hold, for the message when it holds something else.
const char* expectedKind(Slot slot) {
  switch (slot) {
    case Slot::kEntryList:
      return "a list";
    case Slot::kEntry:
    case Slot::kResponse:
      return "an object";
    default:
      return "a text";
  }
}

enum class Kind { kObject, kArray, kString, kOther };

bool fits(Slot slot, Kind kind) {
  switch (slot) {
    case Slot::kRoot:
    case Slot::kEntry:
    case Slot::kResponse:
    case Slot::kOutcome:
    case Slot::kIssue:
    case Slot::kDetails:
      return kind == Kind::kObject;
    case Slot::kEntryList:
    case Slot::kIssueList:
      return kind == Kind::kArray;
    case Slot::kOther:
      return true;
    default:
      return kind == Kind::kString;
  }
}

// A status that FHIR writes as three digits first ("201 Created").
bool statusClass(const std::string& status, char first) {
  return status.size() >= 3 && status[0] == first && status[1] >= '0' &&
         status[1] <= '9' && status[2] >= '0' && status[2] <= '9' &&
         (status.size() == 3 || status[3] == ' ');
}

// Walks the JSON events, keeping only the slots above. Containers deeper than
// any judged slot are only counted, so memory stays small for any nesting.
class ReplyWalker : public nlohmann::json_sax<Json> {
 public:
  ReplyWalker(ReplyBody& body, const std::vector<bool>& repeated,
              std::size_t heldBytes)
      : body_(body), repeated_(repeated), heldBytes_(heldBytes) {
    body_.said = body_.failedStatus = body_.failedSaid = held();
  }

  bool null() override { return scalar(Kind::kOther, nullptr); }
  bool boolean(bool) override { return scalar(Kind::kOther, nullptr); }
  bool number_integer(number_integer_t) override {
    return scalar(Kind::kOther, nullptr);
  }
  bool number_unsigned(number_unsigned_t) override {
    return scalar(Kind::kOther, nullptr);
  }
  bool number_float(number_float_t, const string_t&) override {
    return scalar(Kind::kOther, nullptr);
  }
  bool string(string_t& value) override {
    return scalar(Kind::kString, &value);
  }
  bool binary(binary_t&) override { return scalar(Kind::kOther, nullptr); }
  bool start_object(std::size_t) override { return open(Kind::kObject); }
  bool start_array(std::size_t) override { return open(Kind::kArray); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  bool key(string_t& name) override {
    if (skipped_ == 0) key_ = slotUnder(frames_.back(), name);
    return true;
  }
  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception&) override {
    parsed_ = false;
    return false;
  }

  bool parsed() const { return parsed_; }
  bool sawRoot() const { return rootSeen_; }
  bool isTransactionResponse() const {
    return resourceType_ == "Bundle" && type_ == "transaction-response" &&
           entryList_;
  }

 private:
  // An empty text, kept up to the reply's bound.
  HeldText held() const {
    HeldText text;
    text.limit = heldBytes_;
    return text;
  }

  // The slot of the value that comes next.
  Slot next() const {
    if (frames_.empty()) return Slot::kRoot;
    if (frames_.back() == Slot::kEntryList) return Slot::kEntry;
    if (frames_.back() == Slot::kIssueList) return Slot::kIssue;
    return key_;
  }

  // Notes a judged value of the wrong type; true when the value is taken.
  bool checked(Slot slot, Kind kind) {
    if (fits(slot, kind)) return true;
    if (isJudged(slot) && body_.wrongType.empty()) {
      body_.wrongType =
          "its " + placeOf(slot) + " is not " + expectedKind(slot);
    }
    return false;
  }

  std::string placeOf(Slot slot) const {
    const std::string entry = "entry " + std::to_string(body_.entries);
    switch (slot) {
      case Slot::kResourceType:
        return "resourceType";
      case Slot::kType:
        return "type";
      case Slot::kEntryList:
        return "entry";
      case Slot::kEntry:
        return entry;
      case Slot::kResponse:
        return entry + "'s response";
      default:
        return entry + "'s response.status";
    }
  }

  bool scalar(Kind kind, string_t* value) {
    if (skipped_ > 0) return true;
    const Slot slot = next();
    if (slot == Slot::kRoot) return false;
    if (slot == Slot::kEntry) ++body_.entries;
    if (!checked(slot, kind) || value == nullptr) return true;
    switch (slot) {
      case Slot::kResourceType:
        resourceType_ = value->substr(0, 32);
        break;
      case Slot::kType:
        type_ = value->substr(0, 32);
        break;
      case Slot::kStatus:
        status_ = held();
        status_.append(*value);
        hasStatus_ = true;
        break;
      case Slot::kDetailsText:
        details_ = held();
        details_.append(*value);
        break;
      case Slot::kDiagnostics:
        diagnostics_ = held();
        diagnostics_.append(*value);
        break;
      default:
        break;
    }
    return true;
  }

  bool open(Kind kind) {
    if (skipped_ > 0) {
      ++skipped_;
      return true;
    }
    const Slot slot = next();
    if (slot == Slot::kRoot) rootSeen_ = kind == Kind::kObject;
    if (slot == Slot::kEntry) startEntry();
    if (!checked(slot, kind) || slot == Slot::kOther) {
      if (slot == Slot::kRoot) return false;
      skipped_ = 1;
      return true;
    }
    if (slot == Slot::kEntryList) entryList_ = true;
    if (slot == Slot::kIssue) details_ = diagnostics_ = held();
    frames_.push_back(slot);
    key_ = Slot::kOther;
    return true;
  }

  bool close() {
    if (skipped_ > 0) {
      --skipped_;
      return true;
    }
    const Slot slot = frames_.back();
    frames_.pop_back();
    key_ = Slot::kOther;
    if (slot == Slot::kIssue) endIssue();
    if (slot == Slot::kEntry) endEntry();
    return true;
  }

  void startEntry() {
    ++body_.entries;
    inEntry_ = true;
    hasStatus_ = false;
    status_ = entrySaid_ = held();
  }

  void endIssue() {
    const HeldText& said = details_.length > 0 ? details_ : diagnostics_;
    if (said.length == 0) return;
    HeldText& to = inEntry_ ? entrySaid_ : body_.said;
    if (to.length > 0) to.append("; ");
    to.append(said.head);
    to.length += said.length - said.head.size();
  }

  void endEntry() {
    inEntry_ = false;
    if (statusClass(status_.head, '2')) {
      if (status_.head.compare(0, 3, "201") == 0) {
        ++body_.created;
      } else if (body_.entries > repeated_.size() ||
                 !repeated_[body_.entries - 1]) {
        ++body_.existing;
      }
    } else if (body_.failedEntry == 0) {
      body_.failedEntry = body_.entries;
      if (hasStatus_) body_.failedStatus = status_;
      body_.failedSaid = entrySaid_;
    }
  }

  ReplyBody& body_;
  const std::vector<bool>& repeated_;
  std::size_t heldBytes_;
  std::vector<Slot> frames_;
  Slot key_ = Slot::kOther;
  // The depth within a skipped value.
  std::size_t skipped_ = 0;
  bool parsed_ = true;
  bool rootSeen_ = false;
  bool entryList_ = false;
  std::string resourceType_;
  std::string type_;
  bool inEntry_ = false;
  bool hasStatus_ = false;
  HeldText status_;
  HeldText entrySaid_;
  HeldText details_;
  HeldText diagnostics_;
};

}  // namespace

void HeldText::append(std::string_view text) {
  if (head.size() < limit) head.append(text.substr(0, limit - head.size()));
  length += text.size();
}

ReplyBody readReplyBody(std::string_view body,
                        const std::vector<bool>& repeated,
                        std::size_t heldBytes) {
  ReplyBody read;
  ReplyWalker walker(read, repeated, heldBytes);
  Json::sax_parse(body, &walker);
  read.object = walker.parsed() && walker.sawRoot();
  read.transactionResponse =
      read.object && read.wrongType.empty() && walker.isTransactionResponse();
  return read;
}

}  // namespace voruvezirud
