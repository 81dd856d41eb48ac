#include "export/export_run.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "export/base/format.h"
#include "export/export_sink.h"
#include "export/fhir/access_token.h"
#include "export/fhir/bundle_files.h"
#include "export/fhir/fhir_bundles.h"
#include "export/fhir/fhir_send.h"
#include "export/fhir/send_state.h"
#include "export/fhir/smart_auth.h"
#include "export/options.h"
#include "platform/console.h"
#include "platform/encoding.h"
#include "platform/http_client.h"
#include "platform/input_file.h"
#include "platform/messages.h"
#include "platform/output_file.h"
#include "platform/private_files.h"
#include "platform/process.h"
#include "platform/send_url.h"
#include "platform/sha256.h"
#include "platform/signals.h"
#include "platform/system_error.h"
#include "platform/web_request.h"
#include "report/report.h"
#include "report/report_reader.h"

namespace voruvezirud {
namespace {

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
  BundleFiles files(options.outputDir, kExporterProgram);
  std::string reason;
  if (!files.prepare(&reason)) return fail(err, shownDir, reason);
  SplitCounts counts;
  const std::unique_ptr<ExportFormat> format =
      makeSplitFhirFormat(options.limits, files, counts);
  ExportSink sink(fileName, shownName, *format, err);
  if (!readAll(input, decoder, *format, sink, sha256, shownName, err)) return 2;
  if (counts.stopped) {
    return fail(err, shownFileName(files.failedPath()), files.error());
  }
  err << messageLine(kExporterProgram, "",
                     std::to_string(counts.bundles) +
                         (counts.bundles == 1 ? " Bundle" : " Bundles") +
                         " of " + std::to_string(counts.reports) +
                         (counts.reports == 1 ? " report" : " reports") +
                         " written to " + shownDir)
      << std::flush;
  return readStatus(sink.summary());
}

// The bearer token from --token-file or the environment, or none; false when
// a token file was named and cannot give one (said on standard error).
bool bearerToken(const Options& options, std::string& token,
                 std::ostream& err) {
  std::string reason;
  if (!options.tokenFile.empty()) {
    // As ssh does for a key: a token that others may read is theirs too.
    unsigned mode = 0;
    if (othersMayRead(options.tokenFile, &mode)) {
      char shown[8];
      std::snprintf(shown, sizeof shown, "%04o", mode);
      err << messageLine(kExporterProgram, shownFileName(options.tokenFile),
                         std::string("warning: others may read this token "
                                     "file (mode ") +
                             shown + "); make it private with chmod 600")
          << std::flush;
    }
    if (readTokenFile(options.tokenFile, &token, &reason)) return true;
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
    *err = errnoText(errno != 0 ? errno : EIO);
    return false;
  }
  std::string text(64 * 1024, '\0');
  errno = 0;
  text.resize(std::fread(text.data(), 1, text.size(), file));
  const bool failed = std::ferror(file) != 0;
  const int error = errno;
  std::fclose(file);
  if (failed) {
    *err = errnoText(error != 0 ? error : EIO);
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

// Why --send's URL cannot carry the run's credentials, or nullptr when it
// can.
const char* credentialsMisuse(const Options& options, const SendUrl& url,
                              const std::string& token) {
  // A token over plain HTTP could be read on the way.
  if (!token.empty() && !tokenMayGoTo(options.send)) {
    return "a bearer token is sent only over https:// (or plain http:// to "
           "this computer's own loopback address)";
  }
  // A name and password in the URL would go to the server as Basic
  // credentials: in clear over plain HTTP, and beside the token with one.
  if (url.userinfo &&
      (url.scheme == "http" || !token.empty() || !options.clientId.empty())) {
    return "a user name or password in the URL is sent only over https:// and "
           "without a bearer token";
  }
  return nullptr;
}

// The HTTP settings for --send, with the bearer token where one is given;
// -1 when the send goes on, else the exit status (said on standard error).
int sendSettings(const Options& options, HttpSettings* settings,
                 std::ostream& err) {
  settings->url = options.send;
  settings->caFile = options.caFile;
  SendUrl url;
  std::string wrong;
  if (!parseSendUrl(options.send, &url, &wrong)) {
    return fail(err, "--send", wrong);
  }
  if (!options.caFile.empty() && !isCaFile(options.caFile, &wrong)) {
    return fail(err, "--ca-file: " + shownFileName(options.caFile), wrong);
  }
  // --client-id's tokens come from the token endpoint, later.
  if (options.clientId.empty() && !bearerToken(options, settings->token, err)) {
    return 2;
  }
  if (const char* misuse = credentialsMisuse(options, url, settings->token)) {
    return fail(err, "--send", misuse);
  }
  // The state is of a file's bytes, which standard input does not keep.
  if (!options.state.empty() && options.file == "-") {
    return fail(err, "--state", "needs a report file, not standard input");
  }
  return -1;
}

// --client-id's token source and its first token, taken before anything is
// read, so that a refusal sends nothing; -1 when the send goes on, else the
// exit status (said on standard error).
int firstToken(const Options& options, const std::string& shownName,
               std::unique_ptr<TokenSource>* tokens, std::string* token,
               std::ostream& err) {
  if (!tokenSource(options, tokens, err)) return 2;
  std::string why;
  if ((*tokens)->current(token, &why)) return -1;
  err << messageLine(kExporterProgram, shownName, "nothing was sent: " + why)
      << std::flush;
  return 3;
}

// The file's reports (after a --state's start) split into Bundles and given
// to the sender, the account said and the state kept; the exit status.
int sendReports(const Options& options, InputFile& input,
                const WordDecoder& decoder, const std::string& fileName,
                FhirSender& sender, const TokenSource* tokens,
                std::ostream& err) {
  const std::string shownName = shownFileName(fileName);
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
  if (tokens != nullptr) {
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

// The FHIR export split into Bundles and sent to a server.
int sendBundles(const Options& options, InputFile& input,
                const WordDecoder& decoder, const std::string& fileName,
                std::ostream& err) {
  const std::string shownName = shownFileName(fileName);
  // A core file of this run would hold the token.
  disableCoreFiles();
  HttpSettings settings;
  const int checked = sendSettings(options, &settings, err);
  if (checked >= 0) return checked;
  std::unique_ptr<TokenSource> tokens;
  if (!options.clientId.empty()) {
    const int refused =
        firstToken(options, shownName, &tokens, &settings.token, err);
    if (refused >= 0) return refused;
  }
  std::string reason;
  const std::unique_ptr<HttpClient> client = makeHttpClient(settings, &reason);
  if (!client) return fail(err, "--send", reason);
  FhirSender sender(
      *client, err, standardErrorIsTerminal(), shownName,
      [](int seconds) {
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
      },
      options.deadline);
  if (tokens) sender.useTokens(*tokens);
  return sendReports(options, input, decoder, fileName, sender, tokens.get(),
                     err);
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

// The output as messages name it.
std::string outputName(const Options& options) {
  return options.output.empty() ? "standard output"
                                : shownFileName(options.output);
}

// The format that --format names, writing to out, with the digest that it
// identifies reports by; nullptr for a page date that is not one (said on
// standard error).
std::unique_ptr<ExportFormat> chosenFormat(const Options& options,
                                           std::ostream& out,
                                           DigestFunction* digest,
                                           std::ostream& err) {
  if (options.format == "html") {
    PageSettings settings;
    if (!pageSettings(options, settings, err)) return nullptr;
    return makeHtmlFormat(out, settings);
  }
  for (const FormatEntry& entry : kFormats) {
    if (options.format != entry.name) continue;
    *digest = entry.digest;
    return entry.make(out);
  }
  return nullptr;
}

// The export in one format, to --output's file, written whole or not at
// all, or to standard output as it comes; the exit status.
int writeExport(const Options& options, InputFile& input,
                const WordDecoder& decoder, const std::string& fileName,
                std::ostream& err) {
  const std::string shownName = shownFileName(fileName);
  const std::string outName = outputName(options);
  std::string reason;
  std::unique_ptr<OutputFile> file;
  if (!options.output.empty()) {
    const std::string stopped = asStandardErrorText(messageLine(
        kExporterProgram, outName, "not written: the export was stopped"));
    file = OutputFile::create(options.output, stopped, &reason);
    if (!file) return fail(err, outName, reason);
  }
  SystemFileBuffer standardOutput(standardOutputHandle());
  std::ostream toStandardOutput(&standardOutput);
  std::ostream& out = file ? file->stream() : toStandardOutput;
  DigestFunction digest = nullptr;
  const std::unique_ptr<ExportFormat> format =
      chosenFormat(options, out, &digest, err);
  if (!format) return 2;
  ExportSink sink(fileName, shownName, *format, err);
  if (!readAll(input, decoder, *format, sink, digest, shownName, err)) {
    return 2;
  }
  if (file && !file->commit(&reason)) return fail(err, outName, reason);
  if (!file) {
    out.flush();
    if (!standardOutput.error().empty()) {
      return fail(err, outName, standardOutput.error());
    }
  }
  return readStatus(sink.summary());
}

// The report file, opened under its lock and known not to be the output as
// well; nullptr when it cannot be (said on standard error).
std::unique_ptr<InputFile> openReports(const Options& options,
                                       const std::string& fileName,
                                       bool writesStandardOutput,
                                       std::ostream& err) {
  const std::string shownName = shownFileName(fileName);
  std::string reason;
  std::unique_ptr<InputFile> input =
      InputFile::open(options.file, &reason, [&] {
        err << messageLine(kExporterProgram, "",
                           "waiting for a save to " + shownName + " to finish")
            << std::flush;
      });
  if (!input) {
    fail(err, shownName, reason);
    return nullptr;
  }
  if ((!options.output.empty() && input->isSameFile(options.output)) ||
      (writesStandardOutput && input->isStandardOutput())) {
    fail(err, outputName(options), "is the report file being read");
    return nullptr;
  }
  return input;
}

}  // namespace

int runExport(int argc, char** argv, bool standardOutputClosed,
              std::ostream& err) {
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
    err << messageLine(kExporterProgram, "", shownFileName(reason))
        << std::flush;
    return 2;
  }
  const std::string fileName =
      options.file == "-" ? "standard input" : options.file;
  const std::unique_ptr<InputFile> input =
      openReports(options, fileName, writesStandardOutput, err);
  if (!input) return 2;
  if (!options.outputDir.empty()) {
    return exportBundles(options, *input, *decoder, fileName, err);
  }
  if (!options.send.empty()) {
    return sendBundles(options, *input, *decoder, fileName, err);
  }
  return writeExport(options, *input, *decoder, fileName, err);
}

}  // namespace voruvezirud
