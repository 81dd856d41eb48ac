#include "export/fhir/credentials.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <utility>

#include "export/fhir/access_token.h"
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

// A client of the token endpoint: each call of current() asks it for a new
// token, finding the endpoint first where it was not given. The kinds differ
// only in how the request proves the client.
class TokenEndpoint : public Credentials {
 public:
  TokenEndpoint(EndpointClient client, HttpClient& http, WallClock now)
      : client_(std::move(client)), http_(http), now_(std::move(now)) {}

  bool current(const Deadline& deadline, AccessToken* token,
               std::string* err) override {
    if (!discover(deadline, err)) return false;
    const std::int64_t asked = now_();
    ++requests_;
    // A request that got no reply at all (a connection reset) is made once
    // more, with a proof of its own; an answer, whatever it says, is the
    // endpoint's.
    HttpReply reply;
    for (int attempt = 0; attempt < 2 && reply.status == 0; ++attempt) {
      if (deadline.passed()) {
        *err = deadline.missed("the token endpoint");
        return false;
      }
      HttpRequest request;
      request.url = client_.tokenUrl;
      request.accept = "application/json";
      request.contentType = "application/x-www-form-urlencoded";
      request.body = tokenRequestForm(client_.scope);
      request.maxReplyBytes = kMaxAuthReplyBytes;
      request.keepConnection = false;
      if (!prove(asked, &request, err)) return false;
      reply = http_.send(request, deadline.left(),
                         deadline.waitingFor("the token endpoint's reply"));
      if (reply.timedOut) {
        *err = deadline.missed("the token endpoint");
        return false;
      }
    }
    TokenGrant grant;
    if (!readTokenReply(reply, secrets_, &grant, err)) return false;
    secrets_.add(grant.token);
    token->token = std::move(grant.token);
    token->expiresAt = asked + grant.lifetime;
    return true;
  }

  int requests() const override { return requests_; }
  std::string origin() const override {
    return " (to an access token that the token endpoint gave --client-id)";
  }
  const Redaction& secrets() const override { return secrets_; }

 protected:
  // Adds to the token request what proves this client, and the proof to
  // the secrets.
  virtual bool prove(std::int64_t now, HttpRequest* request,
                     std::string* err) = 0;
  const EndpointClient& client() const { return client_; }
  Redaction secrets_;

 private:
  // The token endpoint that the server's discovery document names, asked
  // for once.
  bool discover(const Deadline& deadline, std::string* err) {
    if (!client_.tokenUrl.empty()) return true;
    std::string base = client_.baseUrl;
    while (!base.empty() && base.back() == '/') base.pop_back();
    HttpRequest request;
    request.url = base + "/.well-known/smart-configuration";
    request.accept = "application/json";
    request.maxReplyBytes = kMaxAuthReplyBytes;
    request.keepConnection = false;
    const HttpReply reply =
        deadline.passed()
            ? HttpReply{}
            : http_.send(request, deadline.left(),
                         deadline.waitingFor(
                             "the server's .well-known/smart-configuration"));
    if (deadline.passed() || reply.timedOut) {
      *err = deadline.missed("the server's .well-known/smart-configuration");
      return false;
    }
    return tokenEndpointOf(reply, secrets_, &client_.tokenUrl, err);
  }

  EndpointClient client_;
  HttpClient& http_;
  WallClock now_;
  int requests_ = 0;
};

class SignedAssertion : public TokenEndpoint {
 public:
  SignedAssertion(EndpointClient client, std::unique_ptr<SigningKey> key,
                  std::string keyId, HttpClient& http, WallClock now)
      : TokenEndpoint(std::move(client), http, std::move(now)),
        key_(std::move(key)),
        keyId_(std::move(keyId)) {}

 protected:
  bool prove(std::int64_t now, HttpRequest* request,
             std::string* err) override {
    std::string jti, jwt;
    if (!newTokenId(&jti, err) ||
        !clientAssertion(*key_, keyId_, client().clientId, request->url, now,
                         jti, &jwt, err)) {
      return false;
    }
    // The signature is what makes the assertion a credential: struck alone
    // too.
    secrets_.add(jwt);
    secrets_.add(jwt.substr(jwt.rfind('.') + 1));
    request->body += assertionFormFields(jwt);
    return true;
  }

 private:
  std::unique_ptr<SigningKey> key_;
  std::string keyId_;
};

class ClientSecret : public TokenEndpoint {
 public:
  ClientSecret(EndpointClient client, std::string secret, HttpClient& http,
               WallClock now)
      : TokenEndpoint(std::move(client), http, std::move(now)),
        secret_(std::move(secret)),
        basic_(basicAuthorization(this->client().clientId, secret_)) {
    // The secret, and the header that carries it: whole, and its base64
    // of the id and secret alone.
    secrets_.add(secret_);
    secrets_.add(basic_);
    secrets_.add(basic_.substr(basic_.find(' ') + 1));
  }

 protected:
  bool prove(std::int64_t, HttpRequest* request, std::string*) override {
    request->authorization = basic_;
    return true;
  }

 private:
  std::string secret_;
  std::string basic_;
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

std::unique_ptr<Credentials> givenToken(std::string token) {
  return std::make_unique<GivenToken>(std::move(token));
}

std::unique_ptr<Credentials> signedAssertion(EndpointClient client,
                                             std::unique_ptr<SigningKey> key,
                                             std::string keyId,
                                             HttpClient& http, WallClock now) {
  return std::make_unique<SignedAssertion>(std::move(client), std::move(key),
                                           std::move(keyId), http,
                                           std::move(now));
}

std::unique_ptr<Credentials> clientSecret(EndpointClient client,
                                          std::string secret, HttpClient& http,
                                          WallClock now) {
  return std::make_unique<ClientSecret>(std::move(client), std::move(secret),
                                        http, std::move(now));
}

std::unique_ptr<Credentials> cached(std::unique_ptr<Credentials> fresh,
                                    WallClock now) {
  return std::make_unique<Cached>(std::move(fresh), std::move(now));
}

std::unique_ptr<Credentials> makeCredentials(const CredentialSettings& settings,
                                             HttpClient& http,
                                             std::ostream& warnings,
                                             std::string* subject,
                                             std::string* err,
                                             bool* byOptions) {
  *byOptions = false;
  if (settings.clientId.empty()) {
    std::string token;
    if (!userToken(settings, warnings, &token, subject, err)) return nullptr;
    // A token over plain HTTP could be read on the way.
    if (!token.empty()) {
      if (std::string problem = urlProblem(settings.send, true);
          !problem.empty()) {
        *subject = "--send";
        *err = std::move(problem);
        *byOptions = true;
        return nullptr;
      }
    }
    return givenToken(std::move(token));
  }
  // The assertion or secret, and the tokens, could be read on the way.
  for (const std::string* url : {&settings.send, &settings.tokenUrl}) {
    if (url->empty()) continue;
    if (std::string problem = urlProblem(*url, true); !problem.empty()) {
      *subject = url == &settings.send ? "--send" : "--token-url";
      *err = std::move(problem);
      *byOptions = true;
      return nullptr;
    }
  }
  EndpointClient client;
  client.clientId = settings.clientId;
  client.scope = settings.scope;
  client.tokenUrl = settings.tokenUrl;
  client.baseUrl = settings.send;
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

}  // namespace voruvezirud
