#include "export/fhir/credentials.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <utility>

#include "export/fhir/access_token.h"
#include "export/fhir/token_endpoint.h"
#include "platform/messages.h"
#include "platform/private_files.h"

namespace voruvezirud {
namespace {

// A renewal comes this many seconds before the token's end at most, and at
// most a quarter of its life before it.
constexpr std::int64_t kRenewSeconds = 60;

class GivenToken : public Credentials {
 public:
  explicit GivenToken(std::string token) : token_(std::move(token)) {
    secrets_.add(token_);
  }
  bool current(const Deadline&, AccessToken* token, std::string*) override {
    token->token = token_;
    token->expiresAt = INT64_MAX;
    return true;
  }
  std::string origin() const override {
    return std::string(" (the bearer token comes from ") + kTokenVariable +
           " or --token-file)";
  }
  const Redaction& secrets() const override { return secrets_; }

 private:
  std::string token_;
  Redaction secrets_;
};

class Cached : public Credentials {
 public:
  Cached(std::unique_ptr<Credentials> fresh, WallClock now)
      : fresh_(std::move(fresh)), now_(std::move(now)) {}

  bool current(const Deadline& deadline, AccessToken* token,
               std::string* err) override {
    std::int64_t margin = lifetime_ / 4;
    if (margin > kRenewSeconds) margin = kRenewSeconds;
    // The clock counts whole seconds: a second more for its rounding.
    if (margin < 1 && lifetime_ > 1) margin = 1;
    justAsked_ = false;
    if (kept_.token.empty() || now_() >= kept_.expiresAt - margin) {
      kept_ = AccessToken{};
      const std::int64_t asked = now_();
      AccessToken got;
      if (!fresh_->current(deadline, &got, err)) return false;
      kept_ = std::move(got);
      lifetime_ = kept_.expiresAt - asked;
      justAsked_ = true;
    }
    *token = kept_;
    return true;
  }

  // A token asked for just now that gets a 401 is refused, not expired.
  bool renew() override {
    if (justAsked_) return false;
    kept_ = AccessToken{};
    return true;
  }
  int requests() const override { return fresh_->requests(); }
  std::string origin() const override { return fresh_->origin(); }
  const Redaction& secrets() const override { return fresh_->secrets(); }

 private:
  std::unique_ptr<Credentials> fresh_;
  WallClock now_;
  AccessToken kept_;
  std::int64_t lifetime_ = 0;
  bool justAsked_ = false;
};

// Warns, as ssh does for a key, of a credential file that others may read:
// what it holds is theirs too.
void warnIfShared(const std::string& path, const std::string& subject,
                  const char* what, std::ostream& warnings) {
  unsigned mode = 0;
  if (!othersMayRead(path, &mode)) return;
  char shown[8];
  std::snprintf(shown, sizeof shown, "%04o", mode);
  warnings << messageLine(kExporterProgram, subject,
                          std::string("warning: others may read this ") + what +
                              " (mode " + shown +
                              "); make it private with chmod 600")
           << std::flush;
}

// The token that the user gave: --token-file's, or the environment's; false
// with the subject and reason when it is none that can be sent.
bool userToken(const CredentialSettings& settings, std::ostream& warnings,
               std::string* token, std::string* subject, std::string* err) {
  if (!settings.tokenFile.empty()) {
    *subject = shownFileName(settings.tokenFile);
    warnIfShared(settings.tokenFile, *subject, "token file", warnings);
    return readTokenFile(settings.tokenFile, token, err);
  }
  const char* value = std::getenv(kTokenVariable);
  *token = value != nullptr ? value : "";
  while (!token->empty() && (token->back() == '\n' || token->back() == '\r')) {
    token->pop_back();
  }
  // The variable is checked as the file is: a line break in it would add a
  // header of the sender's choice to every request.
  if (token->empty()) return true;
  if (const char* problem = tokenProblem(*token)) {
    *subject = kTokenVariable;
    *err = problem;
    token->clear();
    return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<Credentials> givenToken(std::string token) {
  return std::make_unique<GivenToken>(std::move(token));
}

std::unique_ptr<Credentials> cached(std::unique_ptr<Credentials> fresh,
                                    WallClock now) {
  return std::make_unique<Cached>(std::move(fresh), std::move(now));
}

namespace {

// The token that the user gave, or none; nullptr as makeCredentials has it.
std::unique_ptr<Credentials> userCredentials(const CredentialSettings& settings,
                                             const JudgedUrl& send,
                                             std::ostream& warnings,
                                             std::string* subject,
                                             std::string* err,
                                             bool* byOptions) {
  std::string token;
  if (!userToken(settings, warnings, &token, subject, err)) return nullptr;
  // A token over plain HTTP could be read on the way.
  if (!token.empty()) {
    if (std::string problem = send.problemFor(true); !problem.empty()) {
      *subject = "--send";
      *err = std::move(problem);
      *byOptions = true;
      return nullptr;
    }
  }
  return givenToken(std::move(token));
}

// The token endpoint's client with its key or secret, read now, keeping
// each token it gets; nullptr as makeCredentials has it.
std::unique_ptr<Credentials> endpointCredentials(
    const CredentialSettings& settings, const JudgedUrl& send, HttpClient& http,
    std::ostream& warnings, std::string* subject, std::string* err,
    bool* byOptions) {
  // The assertion or secret, and the tokens, could be read on the way.
  const JudgedUrl tokenUrl =
      settings.tokenUrl.empty() ? JudgedUrl{} : judgeUrl(settings.tokenUrl);
  for (const JudgedUrl* url : {&send, &tokenUrl}) {
    if (std::string problem = url->problemFor(true); !problem.empty()) {
      *subject = url == &send ? "--send" : "--token-url";
      *err = std::move(problem);
      *byOptions = true;
      return nullptr;
    }
  }
  EndpointClient client;
  client.clientId = settings.clientId;
  client.scope = settings.scope;
  client.tokenUrl = settings.tokenUrl;
  client.baseUrl = send.url;
  const WallClock now = [] {
    return static_cast<std::int64_t>(std::time(nullptr));
  };
  if (!settings.privateKey.empty()) {
    *subject = "--private-key: " + shownFileName(settings.privateKey);
    warnIfShared(settings.privateKey, *subject, "private key file", warnings);
    std::unique_ptr<SigningKey> key = readKeyFile(settings.privateKey, err);
    if (!key) return nullptr;
    return cached(signedAssertion(std::move(client), std::move(key),
                                  settings.keyId, http, now),
                  now);
  }
  *subject = "--client-secret-file: " + shownFileName(settings.secretFile);
  warnIfShared(settings.secretFile, *subject, "client secret file", warnings);
  std::string secret;
  if (!readSecretFile(settings.secretFile, &secret, err)) return nullptr;
  return cached(clientSecret(std::move(client), std::move(secret), http, now),
                now);
}

}  // namespace

std::unique_ptr<Credentials> makeCredentials(
    const CredentialSettings& settings, const JudgedUrl& send, HttpClient& http,
    std::ostream& warnings, std::string* subject, std::string* err,
    bool* byOptions) {
  *byOptions = false;
  if (settings.clientId.empty()) {
    return userCredentials(settings, send, warnings, subject, err, byOptions);
  }
  return endpointCredentials(settings, send, http, warnings, subject, err,
                             byOptions);
}

}  // namespace voruvezirud
