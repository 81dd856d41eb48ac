#include "export/fhir/smart_auth.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <utility>

#include "export/fhir/access_token.h"
#include "platform/private_files.h"
#include "platform/text.h"

namespace voruvezirud {
namespace {

using Json = nlohmann::json;

// The most bytes of a token or a token endpoint's URL that are taken: far
// more than any server issues.
constexpr std::size_t kMaxTokenBytes = 16384;
constexpr std::size_t kMaxUrlBytes = 2048;

const char kBase64Url[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
const char kBase64[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

std::string base64Of(std::string_view bytes, bool urlAlphabet, bool padded) {
  const char* alphabet = urlAlphabet ? kBase64Url : kBase64;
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
      } else if (padded) {
        out += '=';
      }
    }
  }
  return out;
}

namespace {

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
std::string replyStatus(const HttpReply& reply, const Redaction& secrets) {
  if (reply.headersTooLarge) {
    return std::string("answered with ") + kHeadersTooLargeText;
  }
  if (reply.status == 0) {
    return "no reply: " + shownServerText(secrets, reply.error);
  }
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
  return base64Of(bytes, true, false);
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

std::string tokenRequestForm(const std::string& scope) {
  return "grant_type=client_credentials&scope=" + formEncoded(scope);
}

std::string assertionFormFields(const std::string& jwt) {
  return "&client_assertion_type=urn%3Aietf%3Aparams%3Aoauth%3Aclient-"
         "assertion-type%3Ajwt-bearer&client_assertion=" +
         jwt;
}

std::string basicAuthorization(const std::string& clientId,
                               const std::string& secret) {
  return "Basic " + base64Of(formEncoded(clientId) + ":" + formEncoded(secret),
                             false, true);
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
  if (urlHasUserinfo(named)) {
    *err =
        "the server's .well-known/smart-configuration names a token "
        "endpoint with a user name or password in its URL, which is not used";
    return false;
  }
  if (!tokenMayGoTo(named)) {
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

}  // namespace voruvezirud
