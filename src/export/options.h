// The exporter's command line: its options and the rules of which go
// together.
#ifndef VORUVEZIRUD_EXPORT_OPTIONS_H_
#define VORUVEZIRUD_EXPORT_OPTIONS_H_

#include <memory>
#include <ostream>
#include <string>

#include "export/base/format.h"
#include "export/fhir/credentials.h"
#include "export/fhir/fhir_bundles.h"
#include "export/fhir/fhir_send.h"
#include "export/formats.h"
#include "platform/encoding.h"
#include "report/report.h"

namespace CLI {
class App;
class ParseError;
}  // namespace CLI

namespace voruvezirud {

struct Options {
  std::string file = kReportFileName;
  std::string format = formatNames().front();
  std::string output;
  std::string encoding = defaultEncoding();
  // Split FHIR Bundles: the folder for their files.
  std::string outputDir;
  BundleLimits limits;
  bool limitsGiven = false;
  // Or the server to send them to, and how: with what token or the
  // credentials for its own token endpoint.
  std::string send;
  CredentialSettings credentials;
  std::string caFile;
  int deadline = kDefaultDeadlineSeconds;
  // The HTML page's date as typed (DD/MM/YYYY), and its overdue limit.
  std::string pageDate;
  int overdueDays = 90;
  // Where the part that the server confirmed ends, between sends.
  std::string state;
  // The corrections file, when not the report file's name + .corrections.
  std::string corrections;
};

// The exit status of a usage error (sysexits' EX_USAGE): a command line
// that is malformed, whose options contradict each other or whose values
// are none that can be used. It is apart from 2, so that a nightly job can
// tell a command line that no retry mends from a failure that may pass.
constexpr int kUsageStatus = 64;

// One line for what stops the run before or after reading, the name as
// messages show it; status 2.
int fail(std::ostream& err, const std::string& name, const std::string& reason);

// One line for an option's value that cannot be used, the name as messages
// show it; kUsageStatus.
int misuse(std::ostream& err, const std::string& name,
           const std::string& reason);

// The lines for a command line that CLI11 refuses, each line's end
// included.
using UsageLine = std::string (*)(const CLI::ParseError& error,
                                  const CLI::App& app);

// Parses the command line by the app's rules, the exporter's and its
// correct command's alike; -1 when the run goes on, else the exit status: 0
// after --help or --version (written to standard output), kUsageStatus for
// a usage error (its lines on standard error).
int parseCommandLine(CLI::App& app, int argc, char** argv, UsageLine usage,
                     std::ostream& err);

// Parses the options; -1 when the run goes on, else the exit status (0 for
// --help and --version, kUsageStatus for a usage error, said on standard
// error).
int parseOptions(int argc, char** argv, Options& options, std::ostream& err);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_EXPORT_OPTIONS_H_
