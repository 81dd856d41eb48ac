#include "export/fhir/token_endpoint.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <utility>

#include "export/fhir/access_token.h"
#include "platform/private_files.h"
#include "platform/text.h"

namespace voruvezirud {
namespace {

using Json = nlohmann::json;

// The most bytes of a token endpoint's URL that are taken: far more than
// any server names.
constexpr std::size_t kMaxUrlBytes = 2048;

// A JWT's parts: base64url without padding.
std::string base64Url(std::string_view bytes) {
  return base64Of(bytes, true, false);
}

// A form value percent-encoded as application/x-www-form-urlencoded wants,
// which client_secret_basic also asks of the id and secret.
std::string formEncoded(std::string_view text) {
  return percentEncoded(text, "");
}

// A token that the endpoint gave that can go into a header as it is.
bool usableToken(const std::string& token) {
  return token.size() <= kMaxTokenBytes && tokenProblem(token) == nullptr;
}

// The form body that asks a token endpoint for a token with the scope.
std::string tokenRequestForm(const std::string& scope) {
  return "grant_type=client_credentials&scope=" + formEncoded(scope);
}

// The fields to add to the form that carry a client assertion.
std::string assertionFormFields(const std::string& jwt) {
  return "&client_assertion_type=urn%3Aietf%3Aparams%3Aoauth%3Aclient-"
         "assertion-type%3Ajwt-bearer&client_assertion=" +
         jwt;
}

// The Authorization header's value that client_secret_basic sends.
std::string basicAuthorization(const std::string& clientId,
                               const std::string& secret) {
  return "Basic " + base64Of(formEncoded(clientId) + ":" + formEncoded(secret),
                             false, true);
}

// "HTTP 400" or why no reply came, for the messages.
std::string replyStatus(const HttpReply& reply, const Redaction& secrets) {
  if (reply.headersTooLarge) {
    return std::string("answered with ") + kHeadersTooLargeText;
  }
  if (reply.status == 0) {
    return "no reply: " + shownServerText(secrets, reply.error);
  }
  return "HTTP " + std::to_string(reply.status);
}

}  // namespace

bool clientAssertion(const SigningKey& key, const std::string& keyId,
                     const std::string& clientId, const std::string& tokenUrl,
                     std::int64_t now, const std::string& jti, std::string* jwt,
                     std::string* err) {
  const Json header = {
      {"alg", key.algorithm()}, {"kid", keyId}, {"typ", "JWT"}};
  const Json claims = {{"iss", clientId}, {"sub", clientId},
                       {"aud", tokenUrl}, {"exp", now + kAssertionSeconds},
                       {"iat", now},      {"jti", jti}};
  const std::string signedPart =
      base64Url(header.dump()) + "." + base64Url(claims.dump());
  std::string signature;
  if (!key.sign(signedPart, &signature, err)) return false;
  *jwt = signedPart + "." + base64Url(signature);
  return true;
}

bool newTokenId(std::string* jti, std::string* err) {
  unsigned char bytes[16];
  if (!randomBytes(bytes, sizeof bytes, err)) return false;
  jti->clear();
  for (const unsigned char byte : bytes) {
    *jti += hexDigit(byte >> 4u);
    *jti += hexDigit(byte);
  }
  return true;
}

bool tokenEndpointOf(const HttpReply& reply, const Redaction& secrets,
                     std::string* url, std::string* err) {
  if (reply.status != 200) {
    // Only a server that answered without the document has none to give:
    // one that is down, or failing, may give it once it is up.
    const bool none = reply.status >= 400 && reply.status <= 499;
    *err = "the server's .well-known/smart-configuration: " +
           replyStatus(reply, secrets) + (none ? " (give --token-url)" : "");
    return false;
  }
  const Json body = Json::parse(reply.body, nullptr, false);
  const Json* endpoint = nullptr;
  if (body.is_object() && body.contains("token_endpoint")) {
    endpoint = &body["token_endpoint"];
  }
  if (endpoint == nullptr || !endpoint->is_string() ||
      endpoint->get_ref<const std::string&>().empty() ||
      endpoint->get_ref<const std::string&>().size() > kMaxUrlBytes) {
    *err =
        "the server's .well-known/smart-configuration names no token_endpoint "
        "(give --token-url)";
    return false;
  }
  const std::string& named = endpoint->get_ref<const std::string&>();
  const UrlFault fault = judgeUrl(named).fault;
  if (fault == UrlFault::kUserinfo) {
    *err =
        "the server's .well-known/smart-configuration names a token "
        "endpoint with a user name or password in its URL, which is not used";
    return false;
  }
  if (fault != UrlFault::kNone) {
    *err =
        "the server's .well-known/smart-configuration names the token "
        "endpoint \"" +
        shownServerText(secrets, named) +
        "\", which is neither https:// nor this computer's own loopback "
        "address";
    return false;
  }
  *url = named;
  return true;
}

bool readTokenReply(const HttpReply& reply, const Redaction& secrets,
                    TokenGrant* grant, std::string* err) {
  if (reply.headersTooLarge) {
    *err =
        std::string("the token endpoint answered with ") + kHeadersTooLargeText;
    return false;
  }
  if (reply.status == 0) {
    *err = "the token endpoint gave no reply: " +
           shownServerText(secrets, reply.error);
    return false;
  }
  const Json body = Json::parse(reply.body, nullptr, false);
  if (reply.status != 200) {
    std::string said;
    if (body.is_object() && body.contains("error") &&
        body["error"].is_string()) {
      said = body["error"].get<std::string>();
      if (body.contains("error_description") &&
          body["error_description"].is_string()) {
        said += ": " + body["error_description"].get<std::string>();
      }
    }
    *err = "the token endpoint refused: " + replyStatus(reply, secrets) +
           (said.empty() ? "" : ": " + shownServerText(secrets, said));
    return false;
  }
  if (!body.is_object() || !body.contains("access_token") ||
      !body["access_token"].is_string() ||
      !usableToken(body["access_token"].get_ref<const std::string&>())) {
    *err =
        "the token endpoint answered HTTP 200 without a usable "
        "access_token";
    return false;
  }
  if (!body.contains("token_type") || !body["token_type"].is_string() ||
      asciiLower(body["token_type"].get<std::string>()) != "bearer") {
    *err =
        "the token endpoint answered HTTP 200 with a token that is not a "
        "bearer token";
    return false;
  }
  // A token that names no life is taken for SMART's usual 5 minutes; a 401
  // renews it sooner.
  std::int64_t lifetime = kAssertionSeconds;
  if (body.contains("expires_in")) {
    const Json& value = body["expires_in"];
    if (!value.is_number_integer() || value.get<std::int64_t>() < 1 ||
        value.get<std::int64_t>() > std::int64_t{366} * 24 * 3600) {
      *err =
          "the token endpoint answered HTTP 200 with an expires_in that "
          "is not a number of seconds";
      return false;
    }
    lifetime = value.get<std::int64_t>();
  }
  grant->token = body["access_token"].get<std::string>();
  grant->lifetime = lifetime;
  return true;
}

bool readSecretFile(const std::string& path, std::string* secret,
                    std::string* err) {
  std::string text;
  if (!readCredentialLine(path, kMaxSecretBytes, "client secret", &text, err)) {
    return false;
  }
  if (text.empty()) {
    *err = "holds no secret on its first line";
    return false;
  }
  for (const char byte : text) {
    if (static_cast<unsigned char>(byte) < 0x20 || byte == 0x7F) {
      *err = "holds a control character, which no client secret has";
      return false;
    }
  }
  if (!isValidUtf8(text)) {
    *err = "holds a secret that is not UTF-8";
    return false;
  }
  *secret = std::move(text);
  return true;
}

std::unique_ptr<SigningKey> readKeyFile(const std::string& path,
                                        std::string* err) {
  std::string pem;
  if (!readRegularFile(path, kMaxKeyFileBytes, &pem, err)) return nullptr;
  if (pem.size() > kMaxKeyFileBytes) {
    *err = "is longer than " + std::to_string(kMaxKeyFileBytes) +
           " bytes, which no PEM private key is";
    return nullptr;
  }
  std::unique_ptr<SigningKey> key = loadSigningKey(pem, err);
  std::fill(pem.begin(), pem.end(), '\0');
  return key;
}

namespace {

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

}  // namespace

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

}  // namespace voruvezirud
