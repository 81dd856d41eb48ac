// Which hosts the Windows build takes as IP addresses, and which of a
// server's certificates are for an address (the program's own check, as the
// SSL policy matches names alone). Windows only.
#include "platform/server_ca.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace voruvezirud {
namespace {

// Self-signed, for the one key; the names are what counts here.
// DNS:localhost, IP:127.0.0.1, IP:::1.
constexpr char kForBoth[] = R"(-----BEGIN CERTIFICATE-----
MIIBrjCCAVSgAwIBAgIUEpV/bkXzKhc7mPJvt6WGD0ihCIQwCgYIKoZIzj0EAwIw
FDESMBAGA1UEAwwJbG9jYWxob3N0MCAXDTI3MDEwNTAxMzkzNloYDzIxMjYxMjEy
MDEzOTM2WjAUMRIwEAYDVQQDDAlsb2NhbGhvc3QwWTATBgcqhkjOPQIBBggqhkjO
PQMBBwNCAARxkmRz5DjjOKgseTwXtJpkeAWjlf+QeQ2XpG+F2kq7+WClBJz0q7Jl
7G0MYAqJgOUIopz6sGpboDWC34hPgX+so4GBMH8wHQYDVR0OBBYEFJijkl4H180u
r3Y814tq6qZpsG9LMB8GA1UdIwQYMBaAFJijkl4H180ur3Y814tq6qZpsG9LMA8G
A1UdEwEB/wQFMAMBAf8wLAYDVR0RBCUwI4IJbG9jYWxob3N0hwR/AAABhxAAAAAA
AAAAAAAAAAAAAAABMAoGCCqGSM49BAMCA0gAMEUCIQCwwqQzeh0nbiN8mDZs1O3L
C8PPZjRrmm8paonWiCi26AIgFOVpKmYMSEdmN7FEsZ69MIaAZMRrx0MwP44KzBjP
u0o=
-----END CERTIFICATE-----
)";
// CN=127.0.0.1, no subjectAltName.
constexpr char kInCn[] = R"(-----BEGIN CERTIFICATE-----
MIIBeDCCAR+gAwIBAgIUBxv1tVBINgefsg+xnPqU0nSNAwMwCgYIKoZIzj0EAwIw
FDESMBAGA1UEAwwJMTI3LjAuMC4xMCAXDTI3MDEwNTAxMzkzNloYDzIxMjYxMjEy
MDEzOTM2WjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjO
PQMBBwNCAARxkmRz5DjjOKgseTwXtJpkeAWjlf+QeQ2XpG+F2kq7+WClBJz0q7Jl
7G0MYAqJgOUIopz6sGpboDWC34hPgX+so00wSzAdBgNVHQ4EFgQUmKOSXgfXzS6v
djzXi2rqpmmwb0swHwYDVR0jBBgwFoAUmKOSXgfXzS6vdjzXi2rqpmmwb0swCQYD
VR0TBAIwADAKBggqhkjOPQQDAgNHADBEAiBDPlx7V8BwsmALZEjLhMwhz0Wy3WsX
3/k4T3P75VFd+QIgbVrVnuYPV7unGKn1E4Hc3SGAnNLrJLq8duxwEdDcDhc=
-----END CERTIFICATE-----
)";
// CN=127.0.0.1, DNS:127.0.0.1, DNS:::1.
constexpr char kAsDns[] = R"(-----BEGIN CERTIFICATE-----
MIIBmzCCAUCgAwIBAgIUN45lsYmRF9Zo8Wm1EJ9Gu90uTkkwCgYIKoZIzj0EAwIw
FDESMBAGA1UEAwwJMTI3LjAuMC4xMCAXDTI3MDEwNTAxMzkzNloYDzIxMjYxMjEy
MDEzOTM2WjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjO
PQMBBwNCAARxkmRz5DjjOKgseTwXtJpkeAWjlf+QeQ2XpG+F2kq7+WClBJz0q7Jl
7G0MYAqJgOUIopz6sGpboDWC34hPgX+so24wbDAdBgNVHQ4EFgQUmKOSXgfXzS6v
djzXi2rqpmmwb0swHwYDVR0jBBgwFoAUmKOSXgfXzS6vdjzXi2rqpmmwb0swDwYD
VR0TAQH/BAUwAwEB/zAZBgNVHREEEjAQggkxMjcuMC4wLjGCAzo6MTAKBggqhkjO
PQQDAgNJADBGAiEAps6kLqD+/UwHaLMO9PpZB4bliiaIE4eW9WqiYmXvD+4CIQDu
SENEiLaJ2Ucwuu55P0udJ6o2CJOW9zRjsDPTwlLMuw==
-----END CERTIFICATE-----
)";
// DNS:localhost, IP:127.0.0.2, IP:::2.
constexpr char kOthers[] = R"(-----BEGIN CERTIFICATE-----
MIIBrjCCAVSgAwIBAgIUWyHPJK0e64Q9QYUfKVp8a6IxzAMwCgYIKoZIzj0EAwIw
FDESMBAGA1UEAwwJbG9jYWxob3N0MCAXDTI3MDEwNTAxMzkzNloYDzIxMjYxMjEy
MDEzOTM2WjAUMRIwEAYDVQQDDAlsb2NhbGhvc3QwWTATBgcqhkjOPQIBBggqhkjO
PQMBBwNCAARxkmRz5DjjOKgseTwXtJpkeAWjlf+QeQ2XpG+F2kq7+WClBJz0q7Jl
7G0MYAqJgOUIopz6sGpboDWC34hPgX+so4GBMH8wHQYDVR0OBBYEFJijkl4H180u
r3Y814tq6qZpsG9LMB8GA1UdIwQYMBaAFJijkl4H180ur3Y814tq6qZpsG9LMA8G
A1UdEwEB/wQFMAMBAf8wLAYDVR0RBCUwI4IJbG9jYWxob3N0hwR/AAAChxAAAAAA
AAAAAAAAAAAAAAACMAoGCCqGSM49BAMCA0gAMEUCIQDbILxu3SQlsQjX3kUoyqgS
3+ZrR8/UKQH1mMsxaCjDRgIgZNyVGqLAMkGT+BKx2VgpnaaGhOOXE8j2V+5wEiL+
rjw=
-----END CERTIFICATE-----
)";

struct FreeCertificate {
  void operator()(const CERT_CONTEXT* c) const {
    CertFreeCertificateContext(c);
  }
};
using Certificate = std::unique_ptr<const CERT_CONTEXT, FreeCertificate>;

// The PEM certificate as crypt32 holds it.
Certificate decoded(const char* pem) {
  DWORD size = 0;
  const DWORD length = static_cast<DWORD>(std::strlen(pem));
  CryptStringToBinaryA(pem, length, CRYPT_STRING_BASE64HEADER, nullptr, &size,
                       nullptr, nullptr);
  std::vector<BYTE> der(size);
  if (!CryptStringToBinaryA(pem, length, CRYPT_STRING_BASE64HEADER, der.data(),
                            &size, nullptr, nullptr)) {
    return nullptr;
  }
  return Certificate(
      CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), size));
}

TEST(ServerCa, HostsThatAreAddresses) {
  struct Case {
    const wchar_t* host;
    const char* address;  // nullptr: a name
    std::size_t size;
  };
  const Case cases[] = {
      {L"127.0.0.1", "\x7f\0\0\1", 4},
      {L"[::1]", "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\1", 16},
      {L"[::ffff:127.0.0.1]", "\0\0\0\0\0\0\0\0\0\0\xff\xff\x7f\0\0\1", 16},
      {L"localhost", nullptr, 0},
      // Not four decimal parts: names to WinHTTP's resolver, not addresses.
      {L"127.1", nullptr, 0},
      {L"127.0.0.1.", nullptr, 0},
      {L"2130706433", nullptr, 0},
      // IPv6 is an address only in its brackets, as the URL writes it.
      {L"::1", nullptr, 0},
      {L"[127.0.0.1]", nullptr, 0},
      {L"[::1", nullptr, 0},
      {L"[]", nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "host " << c.host);
    std::string address;
    ASSERT_EQ(hostAddress(c.host, &address), c.address != nullptr);
    if (c.address != nullptr) {
      EXPECT_EQ(address, std::string(c.address, c.size));
    }
  }
}

TEST(ServerCa, AnAddressIsMatchedByIpEntriesAlone) {
  struct Case {
    const char* pem;
    const wchar_t* host;
    bool matches;
  };
  const Case cases[] = {
      {kForBoth, L"127.0.0.1", true},
      {kForBoth, L"[::1]", true},
      // The same address in the other form is another entry.
      {kForBoth, L"[::ffff:127.0.0.1]", false},
      {kForBoth, L"127.0.0.2", false},
      {kInCn, L"127.0.0.1", false},
      {kAsDns, L"127.0.0.1", false},
      {kAsDns, L"[::1]", false},
      {kOthers, L"127.0.0.1", false},
      {kOthers, L"[::1]", false},
      {kOthers, L"127.0.0.2", true},
      {kOthers, L"[::2]", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "host " << c.host << ", certificate "
                                    << (c.pem == kForBoth ? "for both"
                                        : c.pem == kInCn  ? "in its CN"
                                        : c.pem == kAsDns ? "as DNS entries"
                                                          : "for others"));
    const Certificate certificate = decoded(c.pem);
    ASSERT_NE(certificate, nullptr);
    std::string address;
    ASSERT_TRUE(hostAddress(c.host, &address));
    EXPECT_EQ(certificateHasAddress(certificate.get(), address), c.matches);
  }
}

}  // namespace
}  // namespace voruvezirud
