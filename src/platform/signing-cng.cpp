#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/signing-platform.h"
#include "platform/signing.h"
#include "platform/windows_api.h"
// windows.h first: bcrypt.h and wincrypt.h need its types.
#include <bcrypt.h>
#include <wincrypt.h>

namespace voruvezirud {
namespace {

using Bytes = std::vector<unsigned char>;

constexpr ULONG kP384Bytes = 48;
constexpr ULONG kSha384Bytes = 48;

// One DER element: its tag and its contents.
struct Element {
  unsigned char tag = 0;
  const unsigned char* data = nullptr;
  std::size_t size = 0;
};

// Reads the DER elements of a key one after another, never past its end.
class DerReader {
 public:
  DerReader(const unsigned char* data, std::size_t size)
      : at_(data), end_(data + size) {}
  explicit DerReader(const Element& element)
      : DerReader(element.data, element.size) {}

  bool done() const { return at_ == end_; }

  // The next element, or false when the bytes hold none whole.
  bool next(Element* element) {
    if (end_ - at_ < 2) return false;
    element->tag = *at_++;
    std::size_t size = *at_++;
    if (size & 0x80u) {
      const std::size_t count = size & 0x7Fu;
      if (count == 0 || count > 3 ||
          static_cast<std::size_t>(end_ - at_) < count)
        return false;
      size = 0;
      for (std::size_t k = 0; k < count; ++k) size = size << 8u | *at_++;
    }
    if (static_cast<std::size_t>(end_ - at_) < size) return false;
    element->data = at_;
    element->size = size;
    at_ += size;
    return true;
  }

  // The next element, which must have the tag.
  bool next(unsigned char tag, Element* element) {
    return next(element) && element->tag == tag;
  }

 private:
  const unsigned char* at_;
  const unsigned char* end_;
};

constexpr unsigned char kInteger = 0x02;
constexpr unsigned char kBitString = 0x03;
constexpr unsigned char kOctetString = 0x04;
constexpr unsigned char kObjectId = 0x06;
constexpr unsigned char kSequence = 0x30;

// 1.2.840.113549.1.1.1 (rsaEncryption), 1.2.840.10045.2.1 (an EC public
// key) and 1.3.132.0.34 (the curve P-384), as DER holds them.
const Bytes kRsaOid = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x01};
const Bytes kEcOid = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x02, 0x01};
const Bytes kP384Oid = {0x2B, 0x81, 0x04, 0x00, 0x22};

bool is(const Element& element, const Bytes& bytes) {
  return element.size == bytes.size() &&
         std::equal(bytes.begin(), bytes.end(), element.data);
}

// An INTEGER's magnitude, big-endian, without DER's leading zero.
Bytes magnitude(const Element& element) {
  std::size_t skip = 0;
  while (skip + 1 < element.size && element.data[skip] == 0) ++skip;
  return Bytes(element.data + skip, element.data + element.size);
}

// The DER in a PEM text, and its label's kind, by crypt32's own decoder.
bool pemToDer(std::string_view pem, Bytes* der, std::string* err) {
  DWORD size = 0;
  if (!CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()),
                            CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr,
                            nullptr)) {
    *err = "holds no PEM private key that crypt32 can read";
    return false;
  }
  der->resize(size);
  if (!CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()),
                            CRYPT_STRING_BASE64HEADER, der->data(), &size,
                            nullptr, nullptr)) {
    *err = "holds no PEM private key that crypt32 can read";
    return false;
  }
  der->resize(size);
  return true;
}

// BCRYPT's handles, closed at the end of their scope.
struct Algorithm {
  BCRYPT_ALG_HANDLE handle = nullptr;
  ~Algorithm() {
    if (handle != nullptr) BCryptCloseAlgorithmProvider(handle, 0);
  }
};

class CngKey : public SigningKey {
 public:
  CngKey(const wchar_t* algorithm, bool ec) : ec_(ec) {
    ok_ = BCRYPT_SUCCESS(
        BCryptOpenAlgorithmProvider(&algorithm_.handle, algorithm, nullptr, 0));
  }
  ~CngKey() override {
    if (key_ != nullptr) BCryptDestroyKey(key_);
  }

  bool import(const wchar_t* type, Bytes& blob) {
    return ok_ && BCRYPT_SUCCESS(BCryptImportKeyPair(
                      algorithm_.handle, nullptr, type, &key_, blob.data(),
                      static_cast<ULONG>(blob.size()), 0));
  }

  const char* algorithm() const override { return ec_ ? "ES384" : "RS384"; }

  bool sign(std::string_view data, std::string* signature,
            std::string* err) const override {
    unsigned char hash[kSha384Bytes];
    if (!sha384(data, hash)) {
      *err = "CNG cannot hash with SHA-384";
      return false;
    }
    BCRYPT_PKCS1_PADDING_INFO padding{BCRYPT_SHA384_ALGORITHM};
    void* info = ec_ ? nullptr : &padding;
    const ULONG flags = ec_ ? 0 : BCRYPT_PAD_PKCS1;
    ULONG size = 0;
    if (!BCRYPT_SUCCESS(BCryptSignHash(key_, info, hash, kSha384Bytes, nullptr,
                                       0, &size, flags))) {
      *err = "CNG cannot sign with the key";
      return false;
    }
    std::string out(size, '\0');
    if (!BCRYPT_SUCCESS(BCryptSignHash(key_, info, hash, kSha384Bytes,
                                       reinterpret_cast<PUCHAR>(out.data()),
                                       size, &size, flags)) ||
        (ec_ && size != 2 * kP384Bytes)) {
      *err = "CNG cannot sign with the key";
      return false;
    }
    out.resize(size);
    *signature = std::move(out);
    return true;
  }

 private:
  static bool sha384(std::string_view data, unsigned char* hash) {
    Algorithm algorithm;
    BCRYPT_HASH_HANDLE handle = nullptr;
    bool ok = BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(
                  &algorithm.handle, BCRYPT_SHA384_ALGORITHM, nullptr, 0)) &&
              BCRYPT_SUCCESS(BCryptCreateHash(algorithm.handle, &handle,
                                              nullptr, 0, nullptr, 0, 0));
    ok = ok &&
         BCRYPT_SUCCESS(BCryptHashData(
             handle, reinterpret_cast<PUCHAR>(const_cast<char*>(data.data())),
             static_cast<ULONG>(data.size()), 0)) &&
         BCRYPT_SUCCESS(BCryptFinishHash(handle, hash, kSha384Bytes, 0));
    if (handle != nullptr) BCryptDestroyHash(handle);
    return ok;
  }

  Algorithm algorithm_;
  BCRYPT_KEY_HANDLE key_ = nullptr;
  bool ec_;
  bool ok_ = false;
};

// An RSAPrivateKey (PKCS#1) as CNG's RSAPRIVATE blob: e, n, p and q.
std::unique_ptr<SigningKey> rsaKey(const Element& body, std::string* err) {
  DerReader fields(body);
  Element version, n, e, d, p, q;
  if (!fields.next(kInteger, &version) || !fields.next(kInteger, &n) ||
      !fields.next(kInteger, &e) || !fields.next(kInteger, &d) ||
      !fields.next(kInteger, &p) || !fields.next(kInteger, &q)) {
    *err = "holds an RSA key that cannot be read";
    return nullptr;
  }
  const Bytes modulus = magnitude(n), exponent = magnitude(e),
              prime1 = magnitude(p), prime2 = magnitude(q);
  if (modulus.size() < 256) {
    *err = "holds an RSA key of fewer than 2048 bits";
    return nullptr;
  }
  BCRYPT_RSAKEY_BLOB header{};
  header.Magic = BCRYPT_RSAPRIVATE_MAGIC;
  header.BitLength = static_cast<ULONG>(modulus.size() * 8);
  header.cbPublicExp = static_cast<ULONG>(exponent.size());
  header.cbModulus = static_cast<ULONG>(modulus.size());
  header.cbPrime1 = static_cast<ULONG>(prime1.size());
  header.cbPrime2 = static_cast<ULONG>(prime2.size());
  Bytes blob(reinterpret_cast<unsigned char*>(&header),
             reinterpret_cast<unsigned char*>(&header) + sizeof header);
  for (const Bytes* part : {&exponent, &modulus, &prime1, &prime2}) {
    blob.insert(blob.end(), part->begin(), part->end());
  }
  auto key = std::make_unique<CngKey>(BCRYPT_RSA_ALGORITHM, false);
  const bool ok = key->import(BCRYPT_RSAPRIVATE_BLOB, blob);
  SecureZeroMemory(blob.data(), blob.size());
  if (!ok) {
    *err = "holds an RSA key that CNG does not take";
    return nullptr;
  }
  return key;
}

// An ECPrivateKey (SEC1) as CNG's ECDSA P-384 private blob: x, y and d. The
// curve may be named in the key or, in PKCS#8, around it.
std::unique_ptr<SigningKey> ecKey(const Element& body, bool curveKnown,
                                  std::string* err) {
  DerReader fields(body);
  Element version, secret, extra;
  if (!fields.next(kInteger, &version) || !fields.next(kOctetString, &secret)) {
    *err = "holds an EC key that cannot be read";
    return nullptr;
  }
  if (secret.size != kP384Bytes) {
    *err = "holds an EC key on a curve other than P-384";
    return nullptr;
  }
  Element point{};
  while (!fields.done() && fields.next(&extra)) {
    Element inner;
    DerReader tagged(extra);
    if (extra.tag == 0xA0 && tagged.next(kObjectId, &inner)) {
      if (!is(inner, kP384Oid)) {
        *err = "holds an EC key on a curve other than P-384";
        return nullptr;
      }
      curveKnown = true;
    } else if (extra.tag == 0xA1 && tagged.next(kBitString, &inner)) {
      point = inner;
    }
  }
  // The public point: no unused bits, uncompressed (04), then x and y.
  if (!curveKnown || point.size != 2 + 2 * kP384Bytes || point.data[0] != 0 ||
      point.data[1] != 0x04) {
    *err = "holds an EC key without its P-384 public point, which CNG needs";
    return nullptr;
  }
  BCRYPT_ECCKEY_BLOB header{BCRYPT_ECDSA_PRIVATE_P384_MAGIC, kP384Bytes};
  Bytes blob(reinterpret_cast<unsigned char*>(&header),
             reinterpret_cast<unsigned char*>(&header) + sizeof header);
  blob.insert(blob.end(), point.data + 2, point.data + point.size);
  blob.insert(blob.end(), secret.data, secret.data + secret.size);
  auto key = std::make_unique<CngKey>(BCRYPT_ECDSA_P384_ALGORITHM, true);
  const bool ok = key->import(BCRYPT_ECCPRIVATE_BLOB, blob);
  SecureZeroMemory(blob.data(), blob.size());
  if (!ok) {
    *err = "holds an EC key that CNG does not take";
    return nullptr;
  }
  return key;
}

// A PKCS#8 PrivateKeyInfo: the algorithm, then the key it wraps.
std::unique_ptr<SigningKey> pkcs8Key(const Element& body, std::string* err) {
  DerReader fields(body);
  Element version, algorithm, wrapped, oid, parameters;
  if (!fields.next(kInteger, &version) || !fields.next(kSequence, &algorithm) ||
      !fields.next(kOctetString, &wrapped)) {
    *err = "holds a PKCS#8 key that cannot be read";
    return nullptr;
  }
  DerReader named(algorithm);
  if (!named.next(kObjectId, &oid)) {
    *err = "holds a PKCS#8 key that cannot be read";
    return nullptr;
  }
  Element inner;
  DerReader wrappedKey(wrapped);
  if (!wrappedKey.next(kSequence, &inner)) {
    *err = "holds a PKCS#8 key that cannot be read";
    return nullptr;
  }
  if (is(oid, kRsaOid)) return rsaKey(inner, err);
  if (is(oid, kEcOid)) {
    if (!named.next(kObjectId, &parameters) || !is(parameters, kP384Oid)) {
      *err = "holds an EC key on a curve other than P-384";
      return nullptr;
    }
    return ecKey(inner, true, err);
  }
  *err = "holds a key that is neither RSA nor EC P-384";
  return nullptr;
}

}  // namespace

std::unique_ptr<SigningKey> loadPlatformKey(std::string_view pem,
                                            std::string* err) {
  Bytes der;
  if (!pemToDer(pem, &der, err)) return nullptr;
  DerReader top(der.data(), der.size());
  Element body;
  std::unique_ptr<SigningKey> key;
  if (!top.next(kSequence, &body)) {
    *err = "holds no PEM private key that can be read";
  } else if (pem.find("-----BEGIN RSA PRIVATE KEY-----") !=
             std::string_view::npos) {
    key = rsaKey(body, err);
  } else if (pem.find("-----BEGIN EC PRIVATE KEY-----") !=
             std::string_view::npos) {
    key = ecKey(body, false, err);
  } else if (pem.find("-----BEGIN PRIVATE KEY-----") !=
             std::string_view::npos) {
    key = pkcs8Key(body, err);
  } else {
    *err = "holds no PEM private key (-----BEGIN PRIVATE KEY-----)";
  }
  SecureZeroMemory(der.data(), der.size());
  return key;
}

bool randomBytes(unsigned char* out, std::size_t size, std::string* err) {
  if (BCRYPT_SUCCESS(BCryptGenRandom(nullptr, out, static_cast<ULONG>(size),
                                     BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
    return true;
  }
  *err = "CNG's random generator gave no bytes";
  return false;
}

}  // namespace voruvezirud
