// --ca-file on Windows: a server's certificate checked against the CA
// certificates of a PEM file alone, and against the server's name, as
// libcurl does with it on Linux. WinHTTP takes CAs only from the system's
// store, so a request that is given this check lets WinHTTP's handshake
// pass an unknown CA and checks the server's chain itself (crypt32's chain
// engine with the file's CAs as its only roots, then the SSL policy with
// the server's name, or for an IP address the certificate's IP address
// entries) in WinHTTP's callback before the request is sent; a
// server that fails has its request closed there, which on Windows stops it
// before anything goes. Windows only.
#ifndef VORUVEZIRUD_PLATFORM_SERVER_CA_H_
#define VORUVEZIRUD_PLATFORM_SERVER_CA_H_

#include <memory>
#include <string>

#include "platform/winhttp.h"
// windows.h, by way of winhttp.h, first: wincrypt.h needs its types.
#include <wincrypt.h>

namespace voruvezirud {

class ServerCa {
 public:
  // The check of the server `host` against the certificates of the PEM
  // file `path`, or nullptr with the reason when the file cannot be read or
  // holds no certificate.
  static std::unique_ptr<ServerCa> load(const std::string& path,
                                        const std::wstring& host,
                                        std::string* err);
  virtual ~ServerCa() = default;

  // What one request's check found; it must outlive the request's send.
  struct Verdict {
    // The server failed the check, and the request's handle was closed.
    bool refused = false;
    std::string reason;
    // The check that the request makes.
    const ServerCa* by = nullptr;
  };
  // Makes `request` check its server this way before it is sent, noting
  // the outcome in `verdict`; false with WinHTTP's reason when it cannot.
  virtual bool guard(HINTERNET request, Verdict* verdict,
                     std::string* err) const = 0;
  // Whether the server behind `connection` passes the check, asked with a
  // HEAD request for `path` that carries nothing (no token, no body), at
  // most `milliseconds` long: false with the reason only when the check
  // refused it. Wine's WinHTTP sends a request whose handle the check closed
  // all the same, so this goes first, and the request that follows mostly
  // takes the connection it checked.
  virtual bool admits(HINTERNET connection, const std::wstring& path,
                      int milliseconds, std::string* reason) const = 0;
};

// Whether `host`, as WinHTTP is given it, is an IP address: four decimal
// parts ("127.0.0.1") or IPv6 in brackets ("[::1]"); its bytes in network
// order (4 or 16) are then in `address`. Anything else is a name.
bool hostAddress(const std::wstring& host, std::string* address);

// Whether the certificate's subjectAltName holds the IP address `address`
// (as hostAddress gives it). Its CN and DNS entries do not count, even when
// they read as that address, as with OpenSSL.
bool certificateHasAddress(PCCERT_CONTEXT certificate,
                           const std::string& address);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_PLATFORM_SERVER_CA_H_
