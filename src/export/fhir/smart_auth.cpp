#include "export/fhir/smart_auth.h"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <utility>

#include "export/fhir/access_token.h"
#include "platform/text.h"

namespace voruvezirud {
namespace {

using Json = nlohmann::json;

// The most bytes of a server's text that a message shows.
constexpr std::size_t kShownBytes = 300;
// The most bytes of a token or a token endpoint's URL that are taken: far
// more than any server issues.
constexpr std::size_t kMaxTokenBytes = 16384;
constexpr std::size_t kMaxUrlBytes = 2048;

// A renewal comes this many seconds before the token's end at most, and at
// most a quarter of its life before it.
constexpr std::int64_t kRenewSeconds = 60;

const char kBase64Url[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
const char kBase64[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64With(std::string_view bytes, const char* alphabet, bool pad) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t at = 0; at < bytes.size(); at += 3) {
    const std::size_t count = bytes.size() - at < 3 ? bytes.size() - at : 3;
    unsigned value = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      value = value << 8u |
              (k < count ? static_cast<unsigned char>(bytes[at + k]) : 0u);
    }
    for (std::size_t k = 0; k < 4; ++k) {
      if (k <= count) {
        out += alphabet[(value >> (18 - 6 * k)) & 63u];
      } else if (pad) {
        out += '=';
      }
    }
  }
  return out;
}

// A form value percent-encoded as application/x-www-form-urlencoded wants,
// which client_secret_basic also asks of the id and secret.
std::string formEncoded(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
        (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' ||
        c == '~') {
      out += c;
    } else {
      out += '%';
      out += hexDigit(byte >> 4u, true);
      out += hexDigit(byte, true);
    }
  }
  return out;
}

// A token that can go into a header as it is: printable ASCII, no space.
bool usableToken(const std::string& token) {
  if (token.empty() || token.size() > kMaxTokenBytes) return false;
  for (const char c : token) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x21 || byte > 0x7E) return false;
  }
  return true;
}

// "HTTP 400" or why no reply came, for the messages.
std::string replyStatus(const WebReply& reply) {
  if (reply.status == 0) return "no reply: " + shownServerText(reply.error);
  return "HTTP " + std::to_string(reply.status);
}

bool lowerEquals(const std::string& text, const char* lower) {
  std::string folded = text;
  for (char& c : folded) {
    c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  }
  return folded == lower;
}

}  // namespace

std::string base64Url(std::string_view bytes) {
  return base64With(bytes, kBase64Url, false);
}

std::string shownServerText(std::string_view text) {
  std::string shown;
  std::size_t at = 0;
  while (at < text.size() && shown.size() < kShownBytes) {
    const std::size_t length = utf8SequenceAt(text, at);
    if (length == 0) {
      shown += namedByte(static_cast<unsigned char>(text[at]));
      ++at;
    } else {
      shown += withControlsNamed(text.substr(at, length));
      at += length;
    }
  }
  if (at < text.size()) shown += "...";
  return shown;
}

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

bool tokenEndpointOf(const WebReply& reply, std::string* url,
                     std::string* err) {
  if (reply.status != 200) {
    *err =
        "the server's .well-known/smart-configuration: " + replyStatus(reply) +
        " (give --token-url)";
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
  if (!tokenMayGoTo(named)) {
    *err =
        "the server's .well-known/smart-configuration names the token "
        "endpoint \"" +
        shownServerText(named) +
        "\", which is neither https:// nor this computer's own loopback "
        "address";
    return false;
  }
  *url = named;
  return true;
}

bool readTokenReply(const WebReply& reply, TokenGrant* grant,
                    std::string* err) {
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
    *err = "the token endpoint refused: " + replyStatus(reply) +
           (said.empty() ? "" : ": " + shownServerText(said));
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
      !lowerEquals(body["token_type"].get<std::string>(), "bearer")) {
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
        value.get<std::int64_t>() > 366 * 24 * 3600) {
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
  std::ifstream in;
  if (!openCredentialFile(path, &in, err)) return nullptr;
  std::string pem(kMaxKeyFileBytes + 1, '\0');
  in.read(pem.data(), static_cast<std::streamsize>(pem.size()));
  pem.resize(static_cast<std::size_t>(in.gcount()));
  if (in.bad()) {
    *err = "cannot be read";
    return nullptr;
  }
  if (pem.size() > kMaxKeyFileBytes) {
    *err = "is longer than " + std::to_string(kMaxKeyFileBytes) +
           " bytes, which no PEM private key is";
    return nullptr;
  }
  std::unique_ptr<SigningKey> key = loadSigningKey(pem, err);
  std::fill(pem.begin(), pem.end(), '\0');
  return key;
}

TokenSource::TokenSource(ClientCredentials credentials, Fetch fetch, Clock now)
    : credentials_(std::move(credentials)),
      fetch_(std::move(fetch)),
      now_(std::move(now)) {}

bool TokenSource::current(std::string* token, std::string* err) {
  std::int64_t margin = lifetime_ / 4;
  if (margin > kRenewSeconds) margin = kRenewSeconds;
  // The clock counts whole seconds: a second more for its rounding.
  if (margin < 1 && lifetime_ > 1) margin = 1;
  if (token_.empty() || now_() >= expiresAt_ - margin) {
    if (!ask(err)) return false;
  }
  *token = token_;
  return true;
}

bool TokenSource::discover(std::string* err) {
  if (!credentials_.tokenUrl.empty()) return true;
  std::string base = credentials_.baseUrl;
  while (!base.empty() && base.back() == '/') base.pop_back();
  WebRequest request;
  request.url = base + "/.well-known/smart-configuration";
  request.caFile = credentials_.caFile;
  request.maxReplyBytes = kMaxAuthReplyBytes;
  return tokenEndpointOf(fetch_(request), &credentials_.tokenUrl, err);
}

bool TokenSource::request(std::int64_t now, WebRequest* request,
                          std::string* err) const {
  request->url = credentials_.tokenUrl;
  request->caFile = credentials_.caFile;
  request->maxReplyBytes = kMaxAuthReplyBytes;
  request->contentType = "application/x-www-form-urlencoded";
  request->body =
      "grant_type=client_credentials&scope=" + formEncoded(credentials_.scope);
  if (!credentials_.key) {
    request->authorization =
        "Basic " + base64With(formEncoded(credentials_.clientId) + ":" +
                                  formEncoded(credentials_.secret),
                              kBase64, true);
    return true;
  }
  std::string jti, jwt;
  if (!newTokenId(&jti, err) ||
      !clientAssertion(*credentials_.key, credentials_.keyId,
                       credentials_.clientId, credentials_.tokenUrl, now, jti,
                       &jwt, err)) {
    return false;
  }
  request->body +=
      "&client_assertion_type=urn%3Aietf%3Aparams%3Aoauth%3Aclient-"
      "assertion-type%3Ajwt-bearer&client_assertion=" +
      jwt;
  return true;
}

bool TokenSource::ask(std::string* err) {
  token_.clear();
  if (!discover(err)) return false;
  const std::int64_t asked = now_();
  ++requests_;
  // A request that got no reply at all (a connection reset) is made once
  // more, with an assertion of its own; an answer, whatever it says, is the
  // endpoint's.
  WebReply reply;
  for (int attempt = 0; attempt < 2 && reply.status == 0; ++attempt) {
    WebRequest made;
    if (!request(asked, &made, err)) return false;
    reply = fetch_(made);
  }
  TokenGrant grant;
  if (!readTokenReply(reply, &grant, err)) return false;
  token_ = std::move(grant.token);
  lifetime_ = grant.lifetime;
  expiresAt_ = asked + grant.lifetime;
  return true;
}

}  // namespace voruvezirud
