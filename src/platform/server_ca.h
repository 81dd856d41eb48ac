// --ca-file on Windows: a server's certificate checked against the CA
// certificates of a PEM file alone, and against the server's name, as
// libcurl does with it on Linux. WinHTTP takes CAs only from the system's
// store, so a request that is given this check lets WinHTTP's handshake
// pass an unknown CA and checks the server's chain itself (crypt32's chain
// engine with the file's CAs as its only roots, then the SSL policy with
// the server's name) in WinHTTP's callback before the request is sent; a
// server that fails has its request closed there, which on Windows stops it
// before anything goes. Windows only.
#ifndef VORUVEZIRUD_PLATFORM_SERVER_CA_H_
#define VORUVEZIRUD_PLATFORM_SERVER_CA_H_

#include <memory>
#include <string>

#include "platform/winhttp.h"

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

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_PLATFORM_SERVER_CA_H_
