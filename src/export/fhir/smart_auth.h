// The pieces of SMART Backend Services that the token endpoint's client
// (credentials.h) is made of: the client proves who it is with a JWT signed
// by its private key (a client assertion) or with its id and secret
// (client_secret_basic), and gets a token that lives a few minutes. Here are
// the assertion, the reading of a discovery document and of a token
// endpoint's reply, and of the key and secret files. No token, key or
// secret is ever shown.
#ifndef VORUVEZIRUD_EXPORT_FHIR_SMART_AUTH_H_
#define VORUVEZIRUD_EXPORT_FHIR_SMART_AUTH_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "export/fhir/redaction.h"
#include "platform/http_client.h"
#include "platform/signing.h"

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

// A client assertion lives this long: SMART allows at most 5 minutes.
constexpr std::int64_t kAssertionSeconds = 300;

// The most bytes of a token endpoint's reply, or of a discovery document,
// that are read: either takes a few KB.
constexpr std::size_t kMaxAuthReplyBytes = std::size_t{256} * 1024;

// The bytes in base64url without padding, as a JWT holds them.
std::string base64Url(std::string_view bytes);
// The bytes in base64, in the URL's alphabet or the standard one, with or
// without its padding.
std::string base64Of(std::string_view bytes, bool urlAlphabet, bool padded);

// The JWT that proves the client to the token endpoint: header alg (the
// key's) and kid, claims iss = sub = clientId, aud = tokenUrl, exp = now +
// kAssertionSeconds, iat = now and jti. False with the reason when the key
// does not sign.
bool clientAssertion(const SigningKey& key, const std::string& keyId,
                     const std::string& clientId, const std::string& tokenUrl,
                     std::int64_t now, const std::string& jti, std::string* jwt,
                     std::string* err);

// The form body that asks a token endpoint for a token with the scope, the
// fields to add to it that carry a client assertion, and the Authorization
// header's value that client_secret_basic sends instead.
std::string tokenRequestForm(const std::string& scope);
std::string assertionFormFields(const std::string& jwt);
std::string basicAuthorization(const std::string& clientId,
                               const std::string& secret);

// A fresh jti: 128 random bits as 32 hex digits.
bool newTokenId(std::string* jti, std::string* err);

// The token endpoint that a .well-known/smart-configuration document names;
// false with the reason (struck of the credentials, escaped, cut short) when
// it names none that may be used.
bool tokenEndpointOf(const HttpReply& reply, const Redaction& secrets,
                     std::string* url, std::string* err);

// What a token endpoint's reply gives: the token and the seconds it lives.
struct TokenGrant {
  std::string token;
  std::int64_t lifetime = 0;
};
// The grant in the reply; false with the endpoint's own error, struck of
// the credentials, escaped and cut short, when it refused.
bool readTokenReply(const HttpReply& reply, const Redaction& secrets,
                    TokenGrant* grant, std::string* err);

// The most bytes of a client secret.
constexpr std::size_t kMaxSecretBytes = 4096;

// The secret on the file's first line, without its line end, a UTF-8 byte
// order mark or the whitespace around it; false with the reason when the
// file cannot be read or holds no usable secret. The reason never holds the
// secret.
bool readSecretFile(const std::string& path, std::string* secret,
                    std::string* err);

// The signing key in the PEM file; nullptr with the reason when the file
// cannot be read or holds no key that signs RS384 or ES384. The reason never
// holds the key.
std::unique_ptr<SigningKey> readKeyFile(const std::string& path,
                                        std::string* err);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_EXPORT_FHIR_SMART_AUTH_H_
