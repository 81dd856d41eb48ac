// The credentials that come from the FHIR server's own token endpoint, as
// SMART Backend Services has them: the client proves who it is with a JWT
// signed by its private key (a client assertion) or with its id and secret
// (client_secret_basic), and gets a token that lives a few minutes. Here
// are both forms, the endpoint found from the server's discovery document
// where it is not given, the reading of the endpoint's reply, and the key
// and secret files. No token, key or secret is ever shown.
#ifndef VORUVEZIRUD_EXPORT_FHIR_TOKEN_ENDPOINT_H_
#define VORUVEZIRUD_EXPORT_FHIR_TOKEN_ENDPOINT_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "export/fhir/credentials.h"
#include "export/fhir/redaction.h"
#include "platform/http_client.h"
#include "platform/signing.h"

namespace voruvezirud {

// A client assertion lives this long: SMART allows at most 5 minutes.
constexpr std::int64_t kAssertionSeconds = 300;

// The most bytes of a token endpoint's reply, or of a discovery document,
// that are read: either takes a few KB.
constexpr std::size_t kMaxAuthReplyBytes = std::size_t{256} * 1024;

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

// The JWT that proves the client to the token endpoint: header alg (the
// key's) and kid, claims iss = sub = clientId, aud = tokenUrl, exp = now +
// kAssertionSeconds, iat = now and jti. False with the reason when the key
// does not sign.
bool clientAssertion(const SigningKey& key, const std::string& keyId,
                     const std::string& clientId, const std::string& tokenUrl,
                     std::int64_t now, const std::string& jti, std::string* jwt,
                     std::string* err);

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

#endif  // VORUVEZIRUD_EXPORT_FHIR_TOKEN_ENDPOINT_H_
