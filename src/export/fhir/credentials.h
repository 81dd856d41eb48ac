// How a send proves who it is to the FHIR server: one interface that gives
// the current access token and renews it, with one implementation per kind
// of credential (a token that the user gave, a client assertion signed with
// a private key, a client secret: token_endpoint.h), the keeping of a token
// until it nears its end in one decorator, and the kinds built from the
// command line's settings in one place. The sender knows only the
// interface. No token, key or secret is ever shown: each is kept in the
// credentials' Redaction, which strikes it from a server's words.
#ifndef VORUVEZIRUD_EXPORT_FHIR_CREDENTIALS_H_
#define VORUVEZIRUD_EXPORT_FHIR_CREDENTIALS_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "export/fhir/access_token.h"
#include "export/fhir/deadline.h"
#include "export/fhir/redaction.h"
#include "platform/http_client.h"

namespace voruvezirud {

// The scopes asked for unless --scope names others: create and search (to
// find what a conditional create or update matches) and update (an
// incomplete interview's two entries replace what the server holds) of the
// four resource types that the Bundles write, in SMART v1's form, which
// servers that know v2 also take.
inline constexpr char kDefaultScope[] =
    "system/Questionnaire.read system/Questionnaire.write "
    "system/Patient.read system/Patient.write "
    "system/QuestionnaireResponse.read system/QuestionnaireResponse.write "
    "system/Observation.read system/Observation.write";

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

// Keeps the token that `fresh` gives until a quarter of its life (at most a
// minute) before its end, and asks for a new one after a 401 to a token that
// was not asked for just then.
std::unique_ptr<Credentials> cached(std::unique_ptr<Credentials> fresh,
                                    WallClock now);

// What the command line says of the credentials: a part of the options.
struct CredentialSettings {
  // A bearer token's file (else the environment's, or none).
  std::string tokenFile;
  // Or a client of the server's token endpoint: its id, and its key
  // (--private-key and --key-id) or its secret's file, the endpoint where
  // it is not found from the server and the scopes it asks for.
  std::string clientId;
  std::string privateKey;
  std::string keyId;
  std::string secretFile;
  std::string tokenUrl;
  std::string scope = kDefaultScope;
};

// The credentials that the settings name for the server at `send` (as the
// URL rules judged it before anything was read), their
// files read now (a warning on `warnings` for a file that others may read),
// or nullptr with the subject (an option or file) and the reason when they
// cannot be used; `byOptions` then tells whether the options themselves
// refuse them (a URL that no credential may go to) rather than a file or
// the environment.
std::unique_ptr<Credentials> makeCredentials(const CredentialSettings& settings,
                                             const JudgedUrl& send,
                                             HttpClient& http,
                                             std::ostream& warnings,
                                             std::string* subject,
                                             std::string* err, bool* byOptions);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_EXPORT_FHIR_CREDENTIALS_H_
