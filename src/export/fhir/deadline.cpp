#include "export/fhir/deadline.h"

namespace voruvezirud {

std::chrono::milliseconds Deadline::left() const {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      end - std::chrono::steady_clock::now());
  return left.count() > 0 ? left : std::chrono::milliseconds(0);
}

std::string Deadline::missed(const std::string& what) const {
  return what + " gave no reply within the " + std::to_string(seconds) +
         " seconds that one Bundle may take (--deadline)";
}

HttpClient::Waiting Deadline::waitingFor(const std::string& what) const {
  if (!tell) return {};
  return [this, what](int waited) { tell(what, waited); };
}

Deadline deadlineIn(int seconds) {
  Deadline deadline;
  deadline.end =
      std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  deadline.seconds = seconds;
  return deadline;
}

}  // namespace voruvezirud
