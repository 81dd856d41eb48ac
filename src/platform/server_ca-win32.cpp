// --ca-file on Windows, from crypt32: the file's certificates in a store of
// their own, a chain engine that takes them as its only roots, and the SSL
// policy's check of the chain and the server's name; an IP address is
// checked here against the certificate's own IP address entries.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/server_ca.h"
#include "platform/system_error.h"
// windows.h, by way of server_ca.h, first: wincrypt.h needs its types.
#include <wincrypt.h>
// InetPtonW, with the winsock2.h that it needs.
#include <ws2tcpip.h>

namespace voruvezirud {
namespace {

constexpr char kBegin[] = "-----BEGIN CERTIFICATE-----";
constexpr char kEnd[] = "-----END CERTIFICATE-----";
// A CA file is a few certificates of a few KB each.
constexpr DWORD kMaxFileBytes = 1024 * 1024;

// The file's bytes, at most kMaxFileBytes; false with the system's reason.
bool readSmallFile(const std::string& path, std::string* text,
                   std::string* err) {
  const HANDLE file = CreateFileW(
      widePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *err = systemErrorText(GetLastError());
    return false;
  }
  text->assign(kMaxFileBytes, '\0');
  DWORD got = 0;
  const BOOL read = ReadFile(file, text->data(), kMaxFileBytes, &got, nullptr);
  const DWORD error = GetLastError();
  CloseHandle(file);
  if (!read) {
    *err = systemErrorText(error);
    return false;
  }
  text->resize(got);
  return true;
}

// Adds each PEM certificate of `text` to `store`; false with the reason
// when one cannot be read or there is none.
bool addCertificates(const std::string& text, HCERTSTORE store,
                     std::string* err) {
  int count = 0;
  for (std::size_t at = text.find(kBegin); at != std::string::npos;
       at = text.find(kBegin, at)) {
    const std::size_t end = text.find(kEnd, at);
    if (end == std::string::npos) break;
    const std::size_t length = end + sizeof kEnd - 1 - at;
    ++count;
    DWORD size = 0;
    std::vector<BYTE> der;
    const auto decode = [&](BYTE* out) {
      return CryptStringToBinaryA(text.data() + at, static_cast<DWORD>(length),
                                  CRYPT_STRING_BASE64HEADER, out, &size,
                                  nullptr, nullptr);
    };
    if (decode(nullptr)) {
      der.resize(size);
      if (!decode(der.data())) der.clear();
    }
    if (der.empty() || !CertAddEncodedCertificateToStore(
                           store, X509_ASN_ENCODING, der.data(), size,
                           CERT_STORE_ADD_ALWAYS, nullptr)) {
      *err = "its certificate " + std::to_string(count) +
             " cannot be read: " + systemErrorText(GetLastError());
      return false;
    }
    at = end;
  }
  if (count == 0) {
    *err = "holds no PEM certificate (-----BEGIN CERTIFICATE-----)";
    return false;
  }
  return true;
}

// The refusal of a server's certificate that is not for `host`.
std::string notFor(const std::wstring& host) {
  std::string name;
  for (const wchar_t c : host) name += c > 32 && c < 127 ? char(c) : '?';
  return "the server's certificate is not for " + name;
}

// Words for the SSL policy's refusal of a server's chain.
std::string refusal(DWORD code, const std::wstring& host) {
  switch (code) {
    case static_cast<DWORD>(CERT_E_UNTRUSTEDROOT):
    case static_cast<DWORD>(CERT_E_CHAINING):
      return "the server's certificate was not issued by a CA in --ca-file";
    case static_cast<DWORD>(CERT_E_CN_NO_MATCH):
      return notFor(host);
    case static_cast<DWORD>(CERT_E_EXPIRED):
      return "the server's certificate has expired or is not yet valid";
    default:
      return "the server's certificate is refused: " + systemErrorText(code);
  }
}

// Words for the errors of a server's certificate chain.
std::string chainRefusal(DWORD errors) {
  if ((errors & (CERT_TRUST_IS_PARTIAL_CHAIN | CERT_TRUST_IS_UNTRUSTED_ROOT)) !=
      0) {
    return "the server's certificate was not issued by a CA in --ca-file";
  }
  if ((errors & CERT_TRUST_IS_NOT_TIME_VALID) != 0) {
    return "the server's certificate has expired or is not yet valid";
  }
  return "the server's certificate chain is refused (CERT_TRUST error 0x" +
         [errors] {
           char hex[16];
           std::snprintf(hex, sizeof hex, "%lx",
                         static_cast<unsigned long>(errors));
           return std::string(hex);
         }() +
         ")";
}

}  // namespace

bool hostAddress(const std::wstring& host, std::string* address) {
  const bool bracketed =
      host.size() > 2 && host.front() == L'[' && host.back() == L']';
  const std::wstring bare = bracketed ? host.substr(1, host.size() - 2) : host;
  unsigned char bytes[16];
  // InetPtonW takes an IPv4 address only as four decimal parts, and an IPv6
  // one only without its brackets.
  const int family = bracketed ? AF_INET6 : AF_INET;
  if (InetPtonW(family, bare.c_str(), bytes) != 1) return false;
  address->assign(reinterpret_cast<const char*>(bytes),
                  family == AF_INET6 ? 16 : 4);
  return true;
}

bool certificateHasAddress(PCCERT_CONTEXT certificate,
                           const std::string& address) {
  const CERT_INFO* info = certificate->pCertInfo;
  const CERT_EXTENSION* extension = CertFindExtension(
      szOID_SUBJECT_ALT_NAME2, info->cExtension, info->rgExtension);
  if (extension == nullptr) return false;
  CERT_ALT_NAME_INFO* names = nullptr;
  DWORD size = 0;
  if (!CryptDecodeObjectEx(X509_ASN_ENCODING, X509_ALTERNATE_NAME,
                           extension->Value.pbData, extension->Value.cbData,
                           CRYPT_DECODE_ALLOC_FLAG, nullptr, &names, &size)) {
    return false;
  }
  bool found = false;
  for (DWORD i = 0; i < names->cAltEntry && !found; ++i) {
    const CERT_ALT_NAME_ENTRY& entry = names->rgAltEntry[i];
    found = entry.dwAltNameChoice == CERT_ALT_NAME_IP_ADDRESS &&
            entry.IPAddress.cbData == address.size() &&
            std::memcmp(entry.IPAddress.pbData, address.data(),
                        address.size()) == 0;
  }
  LocalFree(names);
  return found;
}

namespace {

class Crypt32ServerCa : public ServerCa {
 public:
  ~Crypt32ServerCa() override {
    if (engine_ != nullptr) CertFreeCertificateChainEngine(engine_);
    if (roots_ != nullptr) CertCloseStore(roots_, 0);
  }

  bool open(const std::string& path, const std::wstring& host,
            std::string* err) {
    host_ = host;
    isAddress_ = hostAddress(host, &address_);
    std::string text;
    if (!readSmallFile(path, &text, err)) return false;
    roots_ = CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr);
    if (roots_ == nullptr) {
      *err = systemErrorText(GetLastError());
      return false;
    }
    if (!addCertificates(text, roots_, err)) return false;
    // The file's CAs are the engine's only roots: the system's do not count.
    CERT_CHAIN_ENGINE_CONFIG config{};
    // Without Windows 8's dwExclusiveFlags, which this needs not and Wine
    // does not take.
    config.cbSize = offsetof(CERT_CHAIN_ENGINE_CONFIG, dwExclusiveFlags);
    config.hExclusiveRoot = roots_;
    if (!CertCreateCertificateChainEngine(&config, &engine_)) {
      engine_ = nullptr;
      *err = "its CAs cannot be used: " + systemErrorText(GetLastError());
      return false;
    }
    return true;
  }

  bool guard(HINTERNET request, Verdict* verdict,
             std::string* err) const override {
    verdict->refused = false;
    verdict->reason.clear();
    verdict->by = this;
    // WinHTTP's own check would stop at a CA outside the system's store,
    // and, under Wine, at a wrong name with no word of why: this check
    // judges both. The dates WinHTTP still checks, and so does this one.
    DWORD flags =
        SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_CN_INVALID;
    DWORD_PTR context = reinterpret_cast<DWORD_PTR>(verdict);
    if (!WinHttpSetOption(request, WINHTTP_OPTION_SECURITY_FLAGS, &flags,
                          sizeof flags) ||
        !WinHttpSetOption(request, WINHTTP_OPTION_CONTEXT_VALUE, &context,
                          sizeof context) ||
        WinHttpSetStatusCallback(request, &Crypt32ServerCa::sending,
                                 WINHTTP_CALLBACK_FLAG_SEND_REQUEST,
                                 0) == WINHTTP_INVALID_STATUS_CALLBACK) {
      *err = winHttpError(GetLastError());
      return false;
    }
    return true;
  }

  bool admits(HINTERNET connection, const std::wstring& path, int milliseconds,
              std::string* reason) const override {
    WinHttpHandle probe(WinHttpOpenRequest(
        connection, L"HEAD", path.c_str(), nullptr, WINHTTP_NO_REFERER,
        WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE));
    Verdict verdict;
    std::string ignored;
    // A probe that cannot be made, or meets no server, leaves the request
    // itself to fail and its check to judge.
    if (probe.get() == nullptr || !guard(probe.get(), &verdict, &ignored)) {
      return true;
    }
    WinHttpSetTimeouts(probe.get(), milliseconds, milliseconds, milliseconds,
                       milliseconds);
    DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    WinHttpSetOption(probe.get(), WINHTTP_OPTION_REDIRECT_POLICY, &policy,
                     sizeof policy);
    if (WinHttpSendRequest(probe.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                           WINHTTP_NO_REQUEST_DATA, 0, 0, 0)) {
      WinHttpReceiveResponse(probe.get(), nullptr);
    }
    if (!verdict.refused) return true;
    probe.release();
    *reason = verdict.reason;
    return false;
  }

 private:
  // WinHTTP's callback once the connection is secured and before the
  // request goes: a server that fails the check gets nothing.
  static void CALLBACK sending(HINTERNET request, DWORD_PTR context,
                               DWORD status, LPVOID, DWORD) {
    if (status != WINHTTP_CALLBACK_STATUS_SENDING_REQUEST || context == 0)
      return;
    Verdict& verdict = *reinterpret_cast<Verdict*>(context);
    std::string reason;
    if (static_cast<const Crypt32ServerCa*>(verdict.by)
            ->passes(request, &reason))
      return;
    verdict.refused = true;
    verdict.reason = reason;
    WinHttpCloseHandle(request);
  }

  // Whether the request's server showed a chain to one of the file's CAs
  // for the host's name; false with the reason.
  bool passes(HINTERNET request, std::string* reason) const {
    PCCERT_CONTEXT certificate = nullptr;
    // NOLINTNEXTLINE(bugprone-sizeof-expression): the option is the pointer
    DWORD size = sizeof certificate;
    if (!WinHttpQueryOption(request, WINHTTP_OPTION_SERVER_CERT_CONTEXT,
                            &certificate, &size) ||
        certificate == nullptr) {
      *reason = "the server's certificate cannot be read: " +
                winHttpError(GetLastError());
      return false;
    }
    PCCERT_CHAIN_CONTEXT chain = chainToTheFile(certificate, reason);
    CertFreeCertificateContext(certificate);
    if (chain == nullptr) return false;
    const bool forHost = chainIsForHost(chain, reason);
    CertFreeCertificateChain(chain);
    return forHost;
  }

  // The certificate's chain when it ends at one of the file's CAs without
  // an error; else nullptr with the reason.
  PCCERT_CHAIN_CONTEXT chainToTheFile(PCCERT_CONTEXT certificate,
                                      std::string* reason) const {
    CERT_CHAIN_PARA chainPara{};
    chainPara.cbSize = sizeof chainPara;
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    // The intermediate CAs that the server sent are in its certificate's
    // store.
    if (!CertGetCertificateChain(engine_, certificate, nullptr,
                                 certificate->hCertStore, &chainPara, 0,
                                 nullptr, &chain)) {
      *reason = "the server's certificate chain cannot be built: " +
                systemErrorText(GetLastError());
      return nullptr;
    }
    // The chain's own errors, which Wine's SSL policy lets pass: one that
    // ends at no CA of the file is only partial. Revocation is not asked
    // for, as libcurl does not ask for it either.
    const DWORD errors =
        chain->TrustStatus.dwErrorStatus &
        ~static_cast<DWORD>(CERT_TRUST_REVOCATION_STATUS_UNKNOWN |
                            CERT_TRUST_IS_OFFLINE_REVOCATION);
    if (errors != CERT_TRUST_NO_ERROR) {
      CertFreeCertificateChain(chain);
      *reason = chainRefusal(errors);
      return nullptr;
    }
    return chain;
  }

  // Whether the chain's certificate is the host's: by the SSL policy for a
  // name, by its IP address entries for an address; false with the reason.
  bool chainIsForHost(PCCERT_CHAIN_CONTEXT chain, std::string* reason) const {
    SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
    ssl.cbSize = sizeof ssl;
    ssl.dwAuthType = AUTHTYPE_SERVER;
    // The SSL policy matches the host as a name (Wine's takes "127.0.0.1"
    // in the CN or a DNS entry, and not in an IP address entry): an address
    // is matched here against the IP address entries alone, as OpenSSL
    // does, and the policy checks the chain without a name.
    if (isAddress_) {
      ssl.fdwChecks = SECURITY_FLAG_IGNORE_CERT_CN_INVALID;
    } else {
      ssl.pwszServerName = const_cast<wchar_t*>(host_.c_str());
    }
    CERT_CHAIN_POLICY_PARA policy{};
    policy.cbSize = sizeof policy;
    policy.pvExtraPolicyPara = &ssl;
    CERT_CHAIN_POLICY_STATUS verdict{};
    verdict.cbSize = sizeof verdict;
    if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy,
                                          &verdict)) {
      *reason = "the server's certificate cannot be checked: " +
                systemErrorText(GetLastError());
      return false;
    }
    if (verdict.dwError != 0) {
      *reason = refusal(verdict.dwError, host_);
      return false;
    }
    if (isAddress_ &&
        !certificateHasAddress(chain->rgpChain[0]->rgpElement[0]->pCertContext,
                               address_)) {
      *reason = notFor(host_);
      return false;
    }
    return true;
  }

  HCERTSTORE roots_ = nullptr;
  HCERTCHAINENGINE engine_ = nullptr;
  std::wstring host_;
  // The host as an IP address (4 or 16 bytes), when it is one.
  bool isAddress_ = false;
  std::string address_;
};

}  // namespace

std::unique_ptr<ServerCa> ServerCa::load(const std::string& path,
                                         const std::wstring& host,
                                         std::string* err) {
  auto ca = std::make_unique<Crypt32ServerCa>();
  if (!ca->open(path, host, err)) return nullptr;
  return ca;
}

}  // namespace voruvezirud
