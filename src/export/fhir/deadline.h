// When every wait of one Bundle must be over: its posts, retries and pauses,
// and the requests for its token (--deadline).
#ifndef VORUVEZIRUD_EXPORT_FHIR_DEADLINE_H_
#define VORUVEZIRUD_EXPORT_FHIR_DEADLINE_H_

#include <chrono>
#include <functional>
#include <string>

#include "platform/http_client.h"

namespace voruvezirud {

struct Deadline {
  std::chrono::steady_clock::time_point end;
  int seconds = 0;
  // Told every HttpClient::kWaitingSeconds of a wait for a reply, with
  // what is awaited ("the token endpoint's reply") and the seconds so far;
  // none where nothing is to be told.
  std::function<void(const std::string& what, int seconds)> tell;
  // The client's callback for a wait for `what`.
  HttpClient::Waiting waitingFor(const std::string& what) const;
  // The time left, none once it is past.
  std::chrono::milliseconds left() const;
  bool passed() const { return left().count() <= 0; }
  // "WHAT gave no reply within the N seconds that one Bundle may take".
  std::string missed(const std::string& what) const;
};

// The deadline that ends `seconds` from now.
Deadline deadlineIn(int seconds);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_EXPORT_FHIR_DEADLINE_H_
