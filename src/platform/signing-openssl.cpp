#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>

#include <string>
#include <utility>

#include "platform/signing-platform.h"
#include "platform/signing.h"

namespace voruvezirud {
namespace {

// The size of each of ES384's r and s.
constexpr int kP384Bytes = 48;

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using KeyPointer = std::unique_ptr<EVP_PKEY, KeyFree>;

// A password callback that gives none: an encrypted key is refused, never
// asked for on a console that a nightly job does not have.
int noPassword(char*, int, int, void*) { return -1; }

class OpenSslKey : public SigningKey {
 public:
  OpenSslKey(KeyPointer key, bool ec) : key_(std::move(key)), ec_(ec) {}

  const char* algorithm() const override { return ec_ ? "ES384" : "RS384"; }

  bool sign(std::string_view data, std::string* signature,
            std::string* err) const override {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    std::size_t size = 0;
    std::string der;
    bool ok =
        context != nullptr &&
        EVP_DigestSignInit(context, nullptr, EVP_sha384(), nullptr,
                           key_.get()) == 1 &&
        EVP_DigestSign(context, nullptr, &size,
                       reinterpret_cast<const unsigned char*>(data.data()),
                       data.size()) == 1;
    if (ok) {
      der.resize(size);
      ok = EVP_DigestSign(context, reinterpret_cast<unsigned char*>(der.data()),
                          &size,
                          reinterpret_cast<const unsigned char*>(data.data()),
                          data.size()) == 1;
      der.resize(size);
    }
    EVP_MD_CTX_free(context);
    if (!ok) {
      *err = "libcrypto cannot sign with the key";
      return false;
    }
    if (!ec_) {
      *signature = std::move(der);
      return true;
    }
    return rawSignature(der, signature, err);
  }

 private:
  // ECDSA's DER form to the fixed-size r||s that JWS wants.
  static bool rawSignature(const std::string& der, std::string* signature,
                           std::string* err) {
    const auto* at = reinterpret_cast<const unsigned char*>(der.data());
    ECDSA_SIG* parsed =
        d2i_ECDSA_SIG(nullptr, &at, static_cast<long>(der.size()));
    std::string raw(std::size_t{2} * kP384Bytes, '\0');
    auto* out = reinterpret_cast<unsigned char*>(raw.data());
    const bool ok =
        parsed != nullptr &&
        BN_bn2binpad(ECDSA_SIG_get0_r(parsed), out, kP384Bytes) == kP384Bytes &&
        BN_bn2binpad(ECDSA_SIG_get0_s(parsed), out + kP384Bytes, kP384Bytes) ==
            kP384Bytes;
    ECDSA_SIG_free(parsed);
    if (!ok) {
      *err = "libcrypto made an ECDSA signature that is not P-384's";
      return false;
    }
    *signature = std::move(raw);
    return true;
  }

  KeyPointer key_;
  bool ec_;
};

// The curve of an EC key, as OpenSSL names it.
std::string curveOf(EVP_PKEY* key) {
  char name[64] = {};
  std::size_t length = 0;
  if (EVP_PKEY_get_utf8_string_param(key, "group", name, sizeof name,
                                     &length) != 1) {
    return std::string();
  }
  return std::string(name, length);
}

}  // namespace

std::unique_ptr<SigningKey> loadPlatformKey(std::string_view pem,
                                            std::string* err) {
  BIO* source = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  KeyPointer key(source == nullptr ? nullptr
                                   : PEM_read_bio_PrivateKey(
                                         source, nullptr, noPassword, nullptr));
  BIO_free(source);
  if (!key) {
    *err = "holds no PEM private key that libcrypto can read";
    return nullptr;
  }
  const int type = EVP_PKEY_get_base_id(key.get());
  if (type == EVP_PKEY_RSA) {
    if (EVP_PKEY_get_bits(key.get()) < 2048) {
      *err = "holds an RSA key of fewer than 2048 bits";
      return nullptr;
    }
    return std::make_unique<OpenSslKey>(std::move(key), false);
  }
  if (type == EVP_PKEY_EC) {
    if (curveOf(key.get()) != "secp384r1") {
      *err = "holds an EC key on a curve other than P-384";
      return nullptr;
    }
    return std::make_unique<OpenSslKey>(std::move(key), true);
  }
  *err = "holds a key that is neither RSA nor EC P-384";
  return nullptr;
}

bool randomBytes(unsigned char* out, std::size_t size, std::string* err) {
  if (RAND_bytes(out, static_cast<int>(size)) == 1) return true;
  *err = "libcrypto's random generator gave no bytes";
  return false;
}

}  // namespace voruvezirud
