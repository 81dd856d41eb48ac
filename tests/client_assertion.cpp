// Prints client assertions made by the exporter's own code, for the outside
// verifier (tests/fhir/client_assertion.mjs) to check:
//   client_assertion KEY.pem KID CLIENT TOKEN_URL COUNT
// prints COUNT JWTs, one a line; a key that is refused gives the reason on
// standard error and status 2.
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <string>

#include "export/fhir/token_endpoint.h"
#include "platform/signing.h"

int main(int argc, char** argv) {
  using namespace voruvezirud;
  if (argc != 6) {
    std::cerr << "usage: client_assertion KEY.pem KID CLIENT TOKEN_URL COUNT\n";
    return 2;
  }
  std::string err;
  const std::unique_ptr<SigningKey> key = readKeyFile(argv[1], &err);
  if (!key) {
    std::cerr << err << "\n";
    return 2;
  }
  for (int k = 0; k < std::atoi(argv[5]); ++k) {
    std::string jti, jwt;
    if (!newTokenId(&jti, &err) ||
        !clientAssertion(*key, argv[2], argv[3], argv[4],
                         static_cast<std::int64_t>(std::time(nullptr)), jti,
                         &jwt, &err)) {
      std::cerr << err << "\n";
      return 2;
    }
    std::cout << jwt << "\n";
  }
  return 0;
}
