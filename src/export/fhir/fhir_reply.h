// A FHIR server's reply to a transaction, read as data from outside: the
// JSON is walked once, without building it in memory, and only the values
// that judge the reply are kept, each after a check of its type.
#ifndef VORUVEZIRUD_EXPORT_FHIR_FHIR_REPLY_H_
#define VORUVEZIRUD_EXPORT_FHIR_FHIR_REPLY_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "export/fhir/redaction.h"

namespace voruvezirud {

// A text from the server, kept up to a bound, with its whole length.
struct HeldText {
  std::string head;
  std::size_t length = 0;
  // The most bytes of head: the shown length and the margin for striking
  // the credentials (redaction.h).
  std::size_t limit = kHeldTextBytes;
  void append(std::string_view text);
};

// What the reply body says, as far as judging it needs.
struct ReplyBody {
  // The body is one JSON object.
  bool object = false;
  // Why it is not a transaction-response, when a judged value has a type
  // other than the one FHIR gives it; empty when none has.
  std::string wrongType;
  bool transactionResponse = false;
  // Its entries: how many, how many created (201), how many found (another
  // 2xx), and the first that failed, 1 for the first, with its status and
  // its outcome's words.
  std::size_t entries = 0;
  std::size_t created = 0;
  std::size_t existing = 0;
  std::size_t failedEntry = 0;
  HeldText failedStatus;
  HeldText failedSaid;
  // The words of an OperationOutcome that is the whole body.
  HeldText said;
};

// Reads the body; a body that is not JSON leaves `object` false. An entry
// found (a 2xx other than 201) whose flag in `repeated` is set is counted
// neither as created nor as existing: this export made it before. Each text
// keeps its first heldBytes bytes.
ReplyBody readReplyBody(std::string_view body,
                        const std::vector<bool>& repeated = {},
                        std::size_t heldBytes = kHeldTextBytes);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_EXPORT_FHIR_FHIR_REPLY_H_
