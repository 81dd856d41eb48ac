// Reads a report file back as data: lists, checks and exports its reports.
#include <sys/stat.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include "platform/windows_api.h"
#else
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include "export/fhir/bundle_files.h"
#include "export/fhir/fhir_bundles.h"
#include "export/fhir/fhir_send.h"
#include "export/fhir/send_state.h"
#include "export/fhir/smart_auth.h"
#include "export/format.h"
#include "platform/encoding.h"
#include "platform/http_client.h"
#include "platform/input_file.h"
#include "platform/messages.h"
#include "platform/output_file.h"
#include "platform/send_url.h"
#include "platform/sha256.h"
#include "platform/signals.h"
#include "platform/web_request.h"
#include "report/report.h"
#include "report/report_reader.h"

namespace voruvezirud {
namespace {

// The formats that --format accepts, the default first.
struct FormatEntry {
  const char* name;
  std::unique_ptr<ExportFormat> (*make)(std::ostream& out);
  // Set for the formats that identify reports by their digest; the others
  // do without, as hashing every byte would cost them more than the rest of
  // the run.
  DigestFunction digest = nullptr;
};
const FormatEntry kFormats[] = {
    {"table", makeTableFormat},
    {"csv", makeCsvFormat},
    {"fhir", makeFhirFormat, sha256},
    {"html", makeHtmlFormat},
};

struct Options {
  std::string file = kReportFileName;
  std::string format = kFormats[0].name;
  std::string output;
  std::string encoding = defaultEncoding();
  // Split FHIR Bundles: the folder for their files.
  std::string outputDir;
  BundleLimits limits;
  bool limitsGiven = false;
  // Or the server to send them to, and how.
  std::string send;
  std::string tokenFile;
  std::string caFile;
  int deadline = kDefaultDeadlineSeconds;
  // The HTML page's date as typed (DD/MM/YYYY), and its overdue limit.
  std::string pageDate;
  int overdueDays = 90;
  // Or credentials for the server's own token endpoint.
  std::string clientId;
  std::string privateKey;
  std::string keyId;
  std::string secretFile;
  std::string tokenUrl;
  std::string scope = kDefaultScope;
  // Where the part that the server confirmed ends, between sends.
  std::string state;
};

// Names every damage and every inconsistency on standard error, counts them,
// and hands the whole reports to the format.
class ExportSink : public ReportSink {
 public:
  // The formats get the file's name as it is (for standard input, as the
  // messages name it), and show it in their own way.
  ExportSink(const std::string& fileName, const std::string& shownName,
             ExportFormat& format, std::ostream& err)
      : shownName_(shownName), format_(format), err_(err) {
    summary_.fileName = fileName;
  }

  void report(const ReadReport& report) override {
    for (const Problem& problem : report.problems) {
      say(problem.place, "report " + std::to_string(report.number) +
                             " is inconsistent: " + problem.sentence);
    }
    ++summary_.reports;
    if (!report.complete)
      ++summary_.incomplete;
    else if (report.band != nullptr)
      ++summary_.perBand[bandIndex(*report.band)];
    if (!report.consistent) ++summary_.inconsistent;
    format_.add(report);
  }

  void damage(const Damage& damage) override {
    sayOnly(damage.place, damage.what);
    format_.damaged(damage);
    ++summary_.damaged;
    if (damage.stray) ++summary_.stray;
  }

  // Damage that belongs to no place in the file, such as its end moving.
  void damage(const std::string& what) {
    err_ << std::string(kExporterProgram) + ": " + shownName_ + ": " + what +
                "\n"
         << std::flush;
    ++summary_.damaged;
  }

  // A doubt about a report that the format still shows in full: named on
  // standard error, and the run's status stays as it is.
  void warn(const ReadReport& report, const std::string& what) {
    err_ << std::string(kExporterProgram) + ": " + shownName_ + ": line " +
                std::to_string(report.place.line) + ", byte " +
                std::to_string(report.place.offset) + ": warning: report " +
                std::to_string(report.number) + ": " + what + "\n"
         << std::flush;
  }

  // A report that the format could write only in part: named like the
  // others, and it makes the run's status 1.
  void partlyWritten(const ReadReport& report, const std::string& what) {
    say(report.place, "report " + std::to_string(report.number) + ": " + what);
    ++summary_.partial;
  }

  const ExportSummary& summary() const { return summary_; }

 private:
  void say(const SourcePlace& place, const std::string& what) {
    sayOnly(place, what);
    format_.problem(place, what);
  }

  void sayOnly(const SourcePlace& place, const std::string& what) {
    std::string line = kExporterProgram;
    line += ": " + shownName_ + ": line " + std::to_string(place.line) +
            ", byte " + std::to_string(place.offset) + ": " + what + "\n";
    err_ << line << std::flush;
  }

  const std::string& shownName_;
  ExportFormat& format_;
  std::ostream& err_;
  ExportSummary summary_;
};

// One line for what stops the run before or after reading; the name as
// messages show it.
int fail(std::ostream& err, const std::string& name,
         const std::string& reason) {
  err << kExporterProgram << ": " << name << ": " << reason << "\n"
      << std::flush;
  return 2;
}

// Why the options do not go together, or nullptr when they do.
const char* optionMisuse(const Options& options, const CLI::Option& output,
                         const CLI::Option& outputDir, const CLI::Option& send,
                         const CLI::Option& tokenFile,
                         const CLI::Option& caFile,
                         const CLI::Option& deadline) {
  const bool split = outputDir.count() > 0 || send.count() > 0;
  if (outputDir.count() > 0 && options.outputDir.empty()) {
    return "--output-dir: an empty folder name";
  }
  if (split && options.format != "fhir") {
    return "--output-dir and --send need --format fhir";
  }
  if (outputDir.count() > 0 && send.count() > 0) {
    return "--output-dir and --send exclude each other";
  }
  if (split && output.count() > 0) {
    return "--output excludes --output-dir and --send";
  }
  if (options.limitsGiven && !split) {
    return "--bundle-entries and --bundle-bytes need --output-dir or --send";
  }
  if ((tokenFile.count() > 0 || caFile.count() > 0 || deadline.count() > 0) &&
      send.count() == 0) {
    return "--token-file, --ca-file and --deadline need --send";
  }
  return nullptr;
}

// Parses the options; -1 when the run goes on, else the exit status.
int parseOptions(int argc, char** argv, Options& options, std::ostream& err) {
  std::vector<std::string> names;
  for (const FormatEntry& entry : kFormats) names.emplace_back(entry.name);
  CLI::App app{
      "Reads the reports of the voruvezirud questionnaire back from its report "
      "file, names every damaged or inconsistent one on standard error, and "
      "writes the reports as a table, as data or as an HTML page.",
      kExporterProgram};
  app.set_version_flag(
      "--version", std::string(kExporterProgram) + " " + VORUVEZIRUD_VERSION);
  app.add_option("FILE", options.file, "The report file; - for standard input")
      ->capture_default_str();
  app.add_option("--format", options.format, "What to write")
      ->check(CLI::IsMember(names))
      ->capture_default_str();
  const CLI::Option* output =
      app.add_option("--output", options.output,
                     "Write to this file instead of standard output");
  app.add_option("--encoding", options.encoding,
                 "What the typed words are in, as iconv names it "
                 "(UTF-8, CP437, CP850, CP1252, ISO-8859-1, ...)")
      ->capture_default_str();
  const CLI::Option* outputDir = app.add_option(
      "--output-dir", options.outputDir,
      "With --format fhir: write Bundles that a server takes, each within the "
      "limits below, as bundle-000001.json and on into this folder");
  CLI::Option* send = app.add_option(
      "--send", options.send,
      "With --format fhir: send those Bundles to the FHIR server at this base "
      "URL, with the bearer token from the environment variable " +
          std::string(kTokenVariable) +
          ", --token-file or --client-id's token endpoint");
  CLI::Option* tokenFile =
      app.add_option("--token-file", options.tokenFile,
                     "Read the bearer token from this file's first line");
  const CLI::Option* caFile = app.add_option(
      "--ca-file", options.caFile,
      "Trust the CA certificates in this PEM file instead of the system's");
  const CLI::Option* deadline =
      app.add_option("--deadline", options.deadline,
                     "With --send: the most seconds that one Bundle may "
                     "take, its retries and pauses included")
          ->check(CLI::Range(1, 3600))
          ->capture_default_str();
  // The token endpoint's credentials, whose rules CLI11 keeps.
  CLI::Option* clientId =
      app.add_option("--client-id", options.clientId,
                     "With --send: get access tokens from the server's token "
                     "endpoint (SMART Backend Services) as this client, "
                     "instead of a bearer token")
          ->needs(send)
          ->excludes(tokenFile);
  CLI::Option* privateKey =
      app.add_option("--private-key", options.privateKey,
                     "With --client-id: prove the client with a JWT signed "
                     "by the PEM private key in this file (RSA: RS384, EC "
                     "P-384: ES384)")
          ->needs(clientId);
  CLI::Option* keyId =
      app.add_option("--key-id", options.keyId,
                     "The key's kid in the JWKS that the server holds for "
                     "the client")
          ->needs(privateKey);
  privateKey->needs(keyId);
  CLI::Option* secretFile =
      app.add_option("--client-secret-file", options.secretFile,
                     "With --client-id: prove the client with the secret on "
                     "this file's first line (client_secret_basic)")
          ->needs(clientId)
          ->excludes(privateKey);
  app.add_option("--token-url", options.tokenUrl,
                 "With --client-id: the token endpoint, instead of the one "
                 "that the server's .well-known/smart-configuration names")
      ->needs(clientId);
  app.add_option("--scope", options.scope,
                 "With --client-id: the scopes to ask for")
      ->needs(clientId)
      ->capture_default_str();
  app.add_option("--state", options.state,
                 "With --send: keep in this file where the part of the "
                 "report file that the server confirmed ends, and send only "
                 "the reports after it next time")
      ->needs(send);
  const CLI::Option* entries =
      app.add_option("--bundle-entries", options.limits.entries,
                     "The most entries in one Bundle")
          ->check(CLI::Range(kMinBundleEntries, std::size_t{1} << 30))
          ->capture_default_str();
  const CLI::Option* bytes =
      app.add_option("--bundle-bytes", options.limits.bytes,
                     "The most bytes in one Bundle")
          ->check(CLI::Range(std::size_t{1}, std::size_t{1} << 40))
          ->capture_default_str();
  const CLI::Option* pageDate = app.add_option(
      "--page-date", options.pageDate,
      "With --format html: the page's date, DD/MM/YYYY, from which overdue "
      "clients and implausible dates are counted (default: the environment "
      "variable " +
          std::string(kPageDateVariable) + ", else today)");
  const CLI::Option* overdue =
      app.add_option("--overdue-days", options.overdueDays,
                     "With --format html: a client whose latest assessment "
                     "is older than this many days is overdue")
          ->check(CLI::Range(1, 36500))
          ->capture_default_str();
  app.footer(
      "Exit status: 0 every report whole and consistent; 1 some damaged or "
      "inconsistent (the rest exported); 2 usage error, or a file that cannot "
      "be read or written; 3 not every report was sent (--send).");
  const std::string forHelp =
      std::string("Run '") + kExporterProgram + " --help' for the options.\n";
  // CLI11 reads "--output=" as "--output" and takes the next argument for
  // its value, so "--output= other.txt" would overwrite other.txt.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") break;
    if (arg.size() > 3 && arg.compare(0, 2, "--") == 0 && arg.back() == '=') {
      err << kExporterProgram << ": " << shownFileName(arg)
          << ": no value after '='\n"
          << forHelp << std::flush;
      return 2;
    }
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    const std::string help = app.help();
    std::cout << help << (help.back() == '\n' ? "" : "\n");
    return 0;
  } catch (const CLI::CallForVersion&) {
    std::cout << app.version() << "\n";
    return 0;
  } catch (const CLI::ParseError& error) {
    err << kExporterProgram << ": " << shownFileName(error.what()) << "\n"
        << forHelp << std::flush;
    return 2;
  }
  // An empty name, from an unset variable say, is no file to write.
  if (output->count() > 0 && options.output.empty()) {
    err << kExporterProgram << ": --output: an empty file name\n"
        << forHelp << std::flush;
    return 2;
  }
  if (clientId->count() > 0 && privateKey->count() == 0 &&
      secretFile->count() == 0) {
    err << kExporterProgram
        << ": --client-id needs --private-key or --client-secret-file\n"
        << forHelp << std::flush;
    return 2;
  }
  options.limitsGiven = entries->count() > 0 || bytes->count() > 0;
  if ((pageDate->count() > 0 || overdue->count() > 0) &&
      options.format != "html") {
    err << kExporterProgram
        << ": --page-date and --overdue-days need --format html\n"
        << forHelp << std::flush;
    return 2;
  }
  if (const char* wrong = optionMisuse(options, *output, *outputDir, *send,
                                       *tokenFile, *caFile, *deadline)) {
    err << kExporterProgram << ": " << wrong << "\n" << forHelp << std::flush;
    return 2;
  }
  return -1;
}

// 1 when some report was damaged, inconsistent or exported in part, else 0.
int readStatus(const ExportSummary& summary) {
  return summary.damaged > 0 || summary.inconsistent > 0 || summary.partial > 0
             ? 1
             : 0;
}

// Reads the whole file into the format through the sink; false when the file
// could not be read to its end (said on standard error).
bool readAll(InputFile& input, const WordDecoder& decoder, ExportFormat& format,
             ExportSink& sink, DigestFunction digest,
             const std::string& shownName, std::ostream& err) {
  format.setPartialHandler(
      [&sink](const ReadReport& report, const std::string& what) {
        sink.partlyWritten(report, what);
      });
  format.setWarningHandler(
      [&sink](const ReadReport& report, const std::string& what) {
        sink.warn(report, what);
      });
  readReports(input, decoder, sink, digest);
  if (!input.error().empty()) {
    fail(err, shownName, input.error());
    return false;
  }
  if (input.shrunk()) {
    sink.damage("the file got shorter while it was read: it was " +
                std::to_string(input.length()) +
                " bytes long, and ended at byte " +
                std::to_string(input.readSoFar()));
  }
  format.finish(sink.summary());
  return true;
}

// The FHIR export split into Bundles, written as files into a folder.
int exportBundles(const Options& options, InputFile& input,
                  const WordDecoder& decoder, const std::string& fileName,
                  std::ostream& err) {
  const std::string shownName = shownFileName(fileName);
  const std::string shownDir = shownFileName(options.outputDir);
  BundleFiles files(options.outputDir, std::string(kExporterProgram) + ": ");
  std::string reason;
  if (!files.prepare(reason)) return fail(err, shownDir, reason);
  SplitCounts counts;
  const std::unique_ptr<ExportFormat> format =
      makeSplitFhirFormat(options.limits, files, counts);
  ExportSink sink(fileName, shownName, *format, err);
  if (!readAll(input, decoder, *format, sink, sha256, shownName, err)) return 2;
  if (counts.stopped) {
    return fail(err, shownFileName(files.failedPath()), files.reason());
  }
  err << kExporterProgram << ": " << counts.bundles
      << (counts.bundles == 1 ? " Bundle" : " Bundles") << " of "
      << counts.reports << (counts.reports == 1 ? " report" : " reports")
      << " written to " << shownDir << "\n"
      << std::flush;
  return readStatus(sink.summary());
}

// Whether standard error is a terminal, where progress is one line that
// updates.
bool errorIsTerminal() {
#ifdef _WIN32
  return _isatty(_fileno(stderr)) != 0;
#else
  return ::isatty(STDERR_FILENO) != 0;
#endif
}

// The bearer token from --token-file or the environment, or none; false when
// a token file was named and cannot give one (said on standard error).
bool bearerToken(const Options& options, std::string& token,
                 std::ostream& err) {
  std::string reason;
  if (!options.tokenFile.empty()) {
#ifndef _WIN32
    // As ssh does for a key: a token that others may read is theirs too.
    struct stat info {};
    if (::stat(options.tokenFile.c_str(), &info) == 0 &&
        (info.st_mode & (S_IRGRP | S_IROTH)) != 0) {
      char mode[8];
      std::snprintf(mode, sizeof mode, "%04o",
                    static_cast<unsigned>(info.st_mode & 07777));
      err << kExporterProgram << ": " << shownFileName(options.tokenFile)
          << ": warning: others may read this token file (mode " << mode
          << "); make it private with chmod 600\n"
          << std::flush;
    }
#endif
    if (readTokenFile(options.tokenFile, token, reason)) return true;
    fail(err, shownFileName(options.tokenFile), reason);
    return false;
  }
  const char* value = std::getenv(kTokenVariable);
  token = value != nullptr ? value : "";
  while (!token.empty() && (token.back() == '\n' || token.back() == '\r')) {
    token.pop_back();
  }
  // The variable is checked as the file is: a line break in it would add a
  // header of the sender's choice to every request.
  if (token.empty()) return true;
  if (const char* problem = tokenProblem(token)) {
    fail(err, kTokenVariable, problem);
    token.clear();
    return false;
  }
  return true;
}

// Whether the file is one that a clinic's CA can be in: a readable file that
// holds a PEM certificate. False with the reason, the system's where it has
// one.
bool isCaFile(const std::string& path, std::string* err) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    *err = "is a folder, not a PEM file";
    return false;
  }
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    *err = std::strerror(errno != 0 ? errno : EIO);
    return false;
  }
  std::string text(64 * 1024, '\0');
  errno = 0;
  text.resize(std::fread(text.data(), 1, text.size(), file));
  const bool failed = std::ferror(file) != 0;
  const int error = errno;
  std::fclose(file);
  if (failed) {
    *err = std::strerror(error != 0 ? error : EIO);
    return false;
  }
  if (text.find("-----BEGIN CERTIFICATE-----") == std::string::npos) {
    *err = "holds no PEM certificate (-----BEGIN CERTIFICATE-----)";
    return false;
  }
  return true;
}

// The token source for --client-id, with the key or secret read from its
// file; false when it cannot be made (said on standard error).
bool tokenSource(const Options& options, std::unique_ptr<TokenSource>* tokens,
                 std::ostream& err) {
  ClientCredentials credentials;
  credentials.clientId = options.clientId;
  credentials.keyId = options.keyId;
  credentials.scope = options.scope;
  credentials.tokenUrl = options.tokenUrl;
  credentials.baseUrl = options.send;
  credentials.caFile = options.caFile;
  std::string reason;
  if (!options.privateKey.empty()) {
    credentials.key = readKeyFile(options.privateKey, &reason);
    if (!credentials.key) {
      fail(err, "--private-key: " + shownFileName(options.privateKey), reason);
      return false;
    }
  } else if (!readSecretFile(options.secretFile, &credentials.secret,
                             &reason)) {
    fail(err, "--client-secret-file: " + shownFileName(options.secretFile),
         reason);
    return false;
  }
  // The assertion or secret, and the tokens, could be read on the way.
  for (const std::string* url : {&options.send, &options.tokenUrl}) {
    if (!url->empty() && !tokenMayGoTo(*url)) {
      fail(err, url == &options.send ? "--send" : "--token-url",
           "credentials and tokens go only over https:// (or plain http:// "
           "to this computer's own loopback address)");
      return false;
    }
  }
  *tokens = std::make_unique<TokenSource>(std::move(credentials), fetchUrl, [] {
    return static_cast<std::int64_t>(std::time(nullptr));
  });
  return true;
}

// Writes the state after a send whose confirmed part ends at `end`; only
// when it says more than before, or the file was sent whole. False when it
// cannot be written (said on standard error).
bool keepState(const Options& options, const std::string& fileName,
               SendStart& start, std::uint64_t end, std::ostream& err) {
  if (start.from > 0 && end == start.from) return true;
  SendState state;
  std::string reason;
  if (!stateAfter(fileName, options.send, start, end, &state, &reason)) {
    fail(err, shownFileName(fileName), reason);
    return false;
  }
  if (!writeState(options.state, state, &reason)) {
    fail(err, shownFileName(options.state), reason);
    return false;
  }
  return true;
}

// The FHIR export split into Bundles and sent to a server.
int sendBundles(const Options& options, InputFile& input,
                const WordDecoder& decoder, const std::string& fileName,
                std::ostream& err) {
  const std::string shownName = shownFileName(fileName);
#ifndef _WIN32
  // A core file of this run would hold the token.
  const struct rlimit noCore {};
  ::setrlimit(RLIMIT_CORE, &noCore);
#endif
  HttpSettings settings;
  settings.url = options.send;
  settings.caFile = options.caFile;
  SendUrl url;
  std::string wrong;
  if (!parseSendUrl(options.send, &url, &wrong)) {
    return fail(err, "--send", wrong);
  }
  if (!options.caFile.empty() && !isCaFile(options.caFile, &wrong)) {
    return fail(err, "--ca-file: " + shownFileName(options.caFile), wrong);
  }
  // --client-id's tokens come from the token endpoint, below.
  if (options.clientId.empty() && !bearerToken(options, settings.token, err)) {
    return 2;
  }
  // A token over plain HTTP could be read on the way.
  if (!settings.token.empty() && !tokenMayGoTo(options.send)) {
    return fail(err, "--send",
                "a bearer token is sent only over https:// (or plain http:// "
                "to this computer's own loopback address)");
  }
  // A name and password in the URL would go to the server as Basic
  // credentials: in clear over plain HTTP, and beside the token with one.
  if (url.userinfo && (url.scheme == "http" || !settings.token.empty() ||
                       !options.clientId.empty())) {
    return fail(err, "--send",
                "a user name or password in the URL is sent only over "
                "https:// and without a bearer token");
  }
  // The state is of a file's bytes, which standard input does not keep.
  if (!options.state.empty() && options.file == "-") {
    return fail(err, "--state", "needs a report file, not standard input");
  }
  std::unique_ptr<TokenSource> tokens;
  if (!options.clientId.empty()) {
    if (!tokenSource(options, &tokens, err)) return 2;
    // The first token before anything is read: a refusal sends nothing.
    std::string why;
    if (!tokens->current(&settings.token, &why)) {
      err << messageLine(kExporterProgram, shownName,
                         "nothing was sent: " + why)
          << std::flush;
      return 3;
    }
  }
  std::string reason;
  const std::unique_ptr<HttpClient> client = makeHttpClient(settings, reason);
  if (!client) return fail(err, "--send", reason);
  FhirSender sender(
      *client, err, errorIsTerminal(), shownName,
      [](int seconds) {
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
      },
      options.deadline);
  if (tokens) sender.useTokens(*tokens);
  SendStart start;
  if (!options.state.empty()) {
    start = startOfSend(fileName, options.send, options.state);
    err << messageLine(kExporterProgram, shownName, start.said) << std::flush;
  }
  SplitCounts counts;
  SentPart part(start.from, counts, sender);
  const std::unique_ptr<ExportFormat> format =
      makeSplitFhirFormat(options.limits, part, counts);
  part.setFormat(*format);
  ExportSink sink(fileName, shownName, part, err);
  const bool read = readAll(input, decoder, part, sink, sha256, shownName, err);
  if (counts.stopped) sender.notSentAfterStop(counts);
  // The reports before a --state's start were sent before.
  sender.summarise(sink.summary().reports - part.skipped(), counts.afterStop);
  if (tokens) {
    err << messageLine(kExporterProgram, "",
                       "asked for " + std::to_string(tokens->requests()) +
                           (tokens->requests() == 1 ? " access token"
                                                    : " access tokens"))
        << std::flush;
  }
  if (!read) return 2;
  if (!options.state.empty() &&
      !keepState(options, fileName, start, part.confirmedEnd(input.readSoFar()),
                 err)) {
    return 2;
  }
  if (counts.stopped || counts.tooLarge > 0) return 3;
  return readStatus(sink.summary());
}

// The HTML page's date from --page-date, the environment or the clock;
// false for a date that is not one (said on standard error).
bool pageSettings(const Options& options, PageSettings& settings,
                  std::ostream& err) {
  settings.overdueDays = options.overdueDays;
  const char* variable = std::getenv(kPageDateVariable);
  const std::string typed = !options.pageDate.empty() ? options.pageDate
                            : variable != nullptr     ? variable
                                                      : "";
  if (typed.empty()) {
    settings.date = localDate();
    return true;
  }
  settings.date = pageDateNumber(typed);
  if (settings.date != 0) return true;
  fail(err,
       options.pageDate.empty() ? std::string(kPageDateVariable)
                                : std::string("--page-date"),
       "'" + shownFileName(typed) + "' is not a date DD/MM/YYYY");
  return false;
}

int run(int argc, char** argv, bool standardOutputClosed, std::ostream& err) {
  Options options;
  const int parsed = parseOptions(argc, argv, options, err);
  if (parsed >= 0) return parsed;
  const bool writesStandardOutput = options.output.empty() &&
                                    options.outputDir.empty() &&
                                    options.send.empty();
  if (writesStandardOutput && standardOutputClosed) {
    return fail(err, "standard output", "is closed");
  }

  std::string reason;
  const std::unique_ptr<WordDecoder> decoder =
      makeDecoder(options.encoding, &reason);
  if (!decoder) {
    err << kExporterProgram << ": " << shownFileName(reason) << "\n"
        << std::flush;
    return 2;
  }
  const std::string fileName =
      options.file == "-" ? "standard input" : options.file;
  const std::string shownName = shownFileName(fileName);
  const std::unique_ptr<InputFile> input =
      InputFile::open(options.file, &reason, [&] {
        err << kExporterProgram << ": waiting for a save to " << shownName
            << " to finish\n"
            << std::flush;
      });
  if (!input) return fail(err, shownName, reason);

  const std::string outName = options.output.empty()
                                  ? "standard output"
                                  : shownFileName(options.output);
  if (!options.output.empty() && input->isSameFile(options.output)) {
    return fail(err, outName, "is the report file being read");
  }
  if (writesStandardOutput && input->isStandardOutput()) {
    return fail(err, outName, "is the report file being read");
  }
  if (!options.outputDir.empty()) {
    return exportBundles(options, *input, *decoder, fileName, err);
  }
  if (!options.send.empty()) {
    return sendBundles(options, *input, *decoder, fileName, err);
  }
  // A file is written whole or not at all; standard output as it comes.
  std::unique_ptr<OutputFile> file;
  if (!options.output.empty()) {
    const std::string stopped =
        asStandardErrorText(std::string(kExporterProgram) + ": " + outName +
                            ": not written: the export was stopped\n");
    file = OutputFile::create(options.output, stopped, reason);
    if (!file) return fail(err, outName, reason);
  }
#ifdef _WIN32
  SystemFileBuffer standardOutput(GetStdHandle(STD_OUTPUT_HANDLE));
#else
  SystemFileBuffer standardOutput(STDOUT_FILENO);
#endif
  std::ostream toStandardOutput(&standardOutput);
  std::ostream& out = file ? file->stream() : toStandardOutput;

  std::unique_ptr<ExportFormat> format;
  DigestFunction digest = nullptr;
  if (options.format == "html") {
    PageSettings settings;
    if (!pageSettings(options, settings, err)) return 2;
    format = makeHtmlFormat(out, settings);
  }
  for (const FormatEntry& entry : kFormats) {
    if (options.format != entry.name || format) continue;
    format = entry.make(out);
    digest = entry.digest;
  }
  ExportSink sink(fileName, shownName, *format, err);
  if (!readAll(*input, *decoder, *format, sink, digest, shownName, err)) {
    return 2;
  }
  if (file && !file->commit(reason)) return fail(err, outName, reason);
  if (!file) {
    out.flush();
    if (!standardOutput.error().empty()) {
      return fail(err, outName, standardOutput.error());
    }
  }
  return readStatus(sink.summary());
}

// Whether the program was started with no standard output. On POSIX its
// descriptor is then taken by /dev/null, so that the report file is not
// opened on it and taken for the output.
bool standardOutputClosed() {
#ifdef _WIN32
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return true;
  // Wine gives a closed descriptor 1 a handle that claims to be a disk file
  // but takes no write; writing nothing to a real file changes nothing.
  DWORD written = 0;
  return GetFileType(out) == FILE_TYPE_DISK &&
         !WriteFile(out, "", 0, &written, nullptr) &&
         GetLastError() == ERROR_INVALID_HANDLE;
#else
  if (::fcntl(STDOUT_FILENO, F_GETFD) != -1 || errno != EBADF) return false;
  const int fd = ::open("/dev/null", O_WRONLY);
  if (fd >= 0 && fd != STDOUT_FILENO) {
    ::dup2(fd, STDOUT_FILENO);
    ::close(fd);
  }
  return true;
#endif
}

}  // namespace
}  // namespace voruvezirud

int main(int argc, char** argv) {
  const bool closed = voruvezirud::standardOutputClosed();
#ifdef _WIN32
  // The help's lines end in LF, as everywhere; text mode would add a CR.
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  // A reader that goes away, or a file-size limit, makes a failed write,
  // not a silent death; an end request removes a file half written.
  voruvezirud::setUpSignals();
  std::ios::sync_with_stdio(false);
  voruvezirud::MessageStream err;
  // The last guard: whatever escapes is one line and status 2, never an
  // abort that leaves a core file with the token in it; unwinding to here
  // removes any output file half written.
  try {
    return voruvezirud::run(argc, argv, closed, err);
  } catch (const std::exception& error) {
    err << voruvezirud::messageLine(voruvezirud::kExporterProgram,
                                    "the export failed",
                                    voruvezirud::shownFileName(error.what()))
        << std::flush;
  } catch (...) {
    err << voruvezirud::messageLine(voruvezirud::kExporterProgram, "",
                                    "the export failed")
        << std::flush;
  }
  return 2;
}
