// How a send proves who it is to the FHIR server: one interface that gives
// the current access token and renews it, with one implementation per kind
// of credential (a token that the user gave, a client assertion signed with
// a private key, a client secret), the keeping of a token until it nears
// its end in one decorator, and the kinds built from the command line's
// settings in one place. The sender knows only the interface. No token, key
// or secret is ever shown: each is kept in the credentials' Redaction, which
// strikes it from a server's words.
#ifndef VORUVEZIRUD_EXPORT_FHIR_CREDENTIALS_H_
#define VORUVEZIRUD_EXPORT_FHIR_CREDENTIALS_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "export/fhir/redaction.h"
#include "export/fhir/smart_auth.h"
#include "platform/http_client.h"
#include "platform/signing.h"

namespace voruvezirud {

// When every wait of one Bundle must be over, its token's included: the
// Bundle's deadline (--deadline).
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

// An access token and the second (since 1970) when it ends.
struct AccessToken {
  std::string token;
  std::int64_t expiresAt = INT64_MAX;
};

class Credentials {
 public:
  virtual ~Credentials() = default;
  // The token to send now (an empty one: send none), asked for where this
  // kind asks for one; false with the reason when none can be had before
  // the deadline.
  virtual bool current(const Deadline& deadline, AccessToken* token,
                       std::string* err) = 0;
  // The server answered 401 to the last token given: true when another may
  // be had, from the next call of current().
  virtual bool renew() { return false; }
  // The tokens asked of a token endpoint so far.
  virtual int requests() const { return 0; }
  // Where the token comes from, for a message on a refusal.
  virtual std::string origin() const = 0;
  // Every credential that these hold or were issued so far, to strike from
  // a server's words.
  virtual const Redaction& secrets() const = 0;
};

// The seconds since 1970, from the clock or a test's.
using WallClock = std::function<std::int64_t()>;

// A token that the user gave: --token-file's or the environment's, or none.
std::unique_ptr<Credentials> givenToken(std::string token);

// How a client of a token endpoint proves itself, and where the endpoint is.
struct EndpointClient {
  std::string clientId;
  std::string scope = kDefaultScope;
  // The token endpoint; empty to find it from the FHIR base URL.
  std::string tokenUrl;
  std::string baseUrl;
};

// Asks the token endpoint for a new token at every call of current(),
// proving the client with a JWT signed by the key (RS384 or ES384) or with
// its secret (client_secret_basic); the endpoint is found from the base URL
// at the first call where it is not given.
std::unique_ptr<Credentials> signedAssertion(EndpointClient client,
                                             std::unique_ptr<SigningKey> key,
                                             std::string keyId,
                                             HttpClient& http, WallClock now);
std::unique_ptr<Credentials> clientSecret(EndpointClient client,
                                          std::string secret, HttpClient& http,
                                          WallClock now);

// Keeps the token that `fresh` gives until a quarter of its life (at most a
// minute) before its end, and asks for a new one after a 401 to a token that
// was not asked for just then.
std::unique_ptr<Credentials> cached(std::unique_ptr<Credentials> fresh,
                                    WallClock now);

// What the command line says of the credentials.
struct CredentialSettings {
  std::string send;
  std::string tokenFile;
  std::string clientId;
  std::string privateKey;
  std::string keyId;
  std::string secretFile;
  std::string scope;
  std::string tokenUrl;
};

// The credentials that the settings name, their files read now (a warning
// on `warnings` for a file that others may read), or nullptr with the
// subject (an option or file) and the reason when they cannot be used;
// `byOptions` then tells whether the options themselves refuse them (a URL
// that no credential may go to) rather than a file or the environment.
std::unique_ptr<Credentials> makeCredentials(const CredentialSettings& settings,
                                             HttpClient& http,
                                             std::ostream& warnings,
                                             std::string* subject,
                                             std::string* err, bool* byOptions);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_EXPORT_FHIR_CREDENTIALS_H_
