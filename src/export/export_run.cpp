#include "export/export_run.h"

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

#include "export/base/calendar.h"
#include "export/base/format.h"
#include "export/correct.h"
#include "export/corrections_file.h"
#include "export/export_sink.h"
#include "export/fhir/access_token.h"
#include "export/fhir/bundle_files.h"
#include "export/fhir/credentials.h"
#include "export/fhir/fhir_bundles.h"
#include "export/fhir/fhir_send.h"
#include "export/fhir/send_state.h"
#include "export/formats.h"
#include "export/options.h"
#include "platform/console.h"
#include "platform/encoding.h"
#include "platform/file_lock.h"
#include "platform/http_client.h"
#include "platform/input_file.h"
#include "platform/lock_file.h"
#include "platform/messages.h"
#include "platform/output_file.h"
#include "platform/private_files.h"
#include "platform/process.h"
#include "platform/sha256.h"
#include "platform/signals.h"
#include "platform/system_error.h"
#include "report/report.h"
#include "report/report_reader.h"

namespace voruvezirud {
namespace {

// Reads the whole file, its bytes through `bytes` (the file itself, or what
// stands between it and the reader), into the format through the sink;
// false when the file could not be read to its end (said on standard error).
bool readAll(InputFile& input, ByteSource& bytes, const WordDecoder& decoder,
             ExportFormat& format, ExportSink& sink, DigestFunction digest,
             const std::string& shownName, std::ostream& err) {
  // A correction names its report by the digest.
  if (digest == nullptr && sink.correcting()) digest = sha256;
  readReports(bytes, decoder, sink, digest);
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
  sink.correctionsRead();
  format.finish(sink.summary());
  return true;
}

}  // namespace

int writeToFolder(const Options& options, const FormatEntry& entry,
                  InputFile& input, const WordDecoder& decoder,
                  const std::string& fileName, CorrectionsFile& corrections,
                  std::ostream& err) {
  const std::string shownName = shownFileName(fileName);
  const std::string shownDir = shownFileName(options.outputDir);
  BundleFiles files(options.outputDir, kExporterProgram);
  std::string reason;
  if (!files.prepare(&reason)) return fail(err, shownDir, reason);
  SplitCounts counts;
  ReportNotices notices(shownName, err);
  const std::unique_ptr<ExportFormat> format =
      entry.toBundles({options.limits, files, counts, notices});
  ExportSink sink(fileName, shownName, *format, notices, err,
                  &corrections.corrections, corrections.shownName);
  if (!readAll(input, input, decoder, *format, sink, entry.digest, shownName,
               err)) {
    return 2;
  }
  if (counts.stopped) {
    return fail(err, shownFileName(files.failedPath()), files.error());
  }
  err << messageLine(kExporterProgram, "",
                     counted(counts.bundles, "Bundle", "Bundles") + " of " +
                         counted(counts.reports, "report", "reports") +
                         " written to " + shownDir)
      << std::flush;
  return readStatus(sink.summary());
}

namespace {

// Whether the file is one that a clinic's CA can be in: a regular file that
// holds a PEM certificate. False with the reason, the system's where it has
// one.
bool isCaFile(const std::string& path, std::string* err) {
  std::string text;
  if (!readRegularFile(path, std::size_t{64} * 1024, &text, err)) {
    if (*err == errnoText(EISDIR)) *err = "is a folder, not a PEM file";
    return false;
  }
  if (text.find("-----BEGIN CERTIFICATE-----") == std::string::npos) {
    *err = "holds no PEM certificate (-----BEGIN CERTIFICATE-----)";
    return false;
  }
  return true;
}

// The credentials that the options name, from their one maker; nullptr when
// they cannot be used (said on standard error, with the exit status in
// `status`).
std::unique_ptr<Credentials> credentialsFor(const Options& options,
                                            const JudgedUrl& send,
                                            HttpClient& http, std::ostream& err,
                                            int* status) {
  std::string subject, reason;
  bool byOptions = false;
  std::unique_ptr<Credentials> credentials = makeCredentials(
      options.credentials, send, http, err, &subject, &reason, &byOptions);
  if (!credentials) {
    *status =
        byOptions ? misuse(err, subject, reason) : fail(err, subject, reason);
  }
  return credentials;
}

// What --state names when it is the report file or a credential's file, by
// the file's identity (another name or link of it too), which the state
// written over it would destroy; nullptr when it is none of them.
const char* stateIsAlso(const Options& options, const InputFile& input) {
  if (input.isSameFile(options.state)) return "is the report file being read";
  FileIdentity state;
  if (!identityAt(options.state, state)) return nullptr;
  struct Named {
    const std::string& path;
    const char* said;
  };
  const Named credentials[] = {
      {options.credentials.tokenFile, "is the --token-file"},
      {options.credentials.privateKey, "is the --private-key file"},
      {options.credentials.secretFile, "is the --client-secret-file"},
      {options.caFile, "is the --ca-file"},
  };
  for (const Named& named : credentials) {
    FileIdentity other;
    if (!named.path.empty() && identityAt(named.path, other) &&
        other == state) {
      return named.said;
    }
  }
  return nullptr;
}

// The --state file, refused before anything is sent: standard input has no
// bytes to keep a state of, a FIFO or device would block the send or take
// its bytes, a folder or a folder that takes no new file would fail only
// after the send, and the report file or a credential would be replaced by
// the state. -1 when it is none of those, else the exit status (said on
// standard error).
int checkState(const Options& options, const InputFile& input,
               std::ostream& err) {
  if (options.state.empty()) return -1;
  // The state is of a file's bytes, which standard input does not keep.
  if (options.file == "-") {
    return misuse(err, "--state", "needs a report file, not standard input");
  }
  const std::string shownState = shownFileName(options.state);
  if (const char* special = specialFileKind(options.state)) {
    return fail(err, shownState, special);
  }
  if (const char* also = stateIsAlso(options, input)) {
    return fail(err, shownState,
                std::string(also) + ", which a state would replace");
  }
  std::string reason;
  if (!canWriteState(options.state, &reason)) {
    return fail(err, shownState, reason);
  }
  return -1;
}

// Checks what --send needs before anything is read or sent: its URL (as
// the URL rules judged it), the CA file and the state's file; -1 when the
// send goes on, else the exit status (said on standard error).
int checkSend(const Options& options, const JudgedUrl& send,
              const InputFile& input, std::ostream& err) {
  // A user name or password in the URL would go to the server as Basic
  // credentials, and into the state and messages.
  if (std::string wrong = send.problemFor(false); !wrong.empty()) {
    return misuse(err, "--send", wrong);
  }
  std::string wrong;
  if (!options.caFile.empty() && !isCaFile(options.caFile, &wrong)) {
    return fail(err, "--ca-file: " + shownFileName(options.caFile), wrong);
  }
  return checkState(options, input, err);
}

// Writes the state after a send, when it says more than before or the file
// was sent whole: the corrections the server now has are the whole file's
// when every report sent again for them was confirmed, else those it had.
// -1, else the exit status when it cannot be written (said on standard
// error).
int keepState(const Options& options, const SendStart& start, std::uint64_t end,
              const ConfirmedPart& confirmed, SentBytes& bytes,
              std::string_view corrections, std::ostream& err) {
  SendState state = bytes.stateAt(options.send, end);
  const std::string_view seen =
      corrections.substr(0, static_cast<std::size_t>(start.correctionsSeen));
  setCorrectionsPart(
      start.from == 0 || confirmed.resentConfirmed() ? corrections : seen,
      &state);
  const bool newCorrections = state.correctionsBytes != start.correctionsSeen;
  if (start.from > 0 && end <= start.from && !newCorrections) return -1;
  std::string reason;
  if (!writeState(options.state, state, &reason)) {
    return fail(err, shownFileName(options.state), reason);
  }
  return -1;
}

// The file's reports (after a --state's start) split into Bundles and given
// to the sender, the account said and the state kept; the exit status.
int sendReports(const Options& options, const FormatEntry& entry,
                InputFile& input, const WordDecoder& decoder,
                const std::string& fileName, CorrectionsFile& corrections,
                FhirSender& sender, const Credentials& credentials,
                std::ostream& err) {
  const std::string shownName = shownFileName(fileName);
  SendStart start;
  if (!options.state.empty()) {
    start = startOfSend(input, options.send, options.state, corrections.bytes);
    if (!start.error.empty()) return fail(err, shownName, start.error);
    err << messageLine(kExporterProgram, shownName, start.said) << std::flush;
  }
  // The state is of the bytes read and sent from this open file.
  SentBytes bytes(input, start);
  SplitCounts counts;
  ConfirmedPart confirmed(start.from, sender, &bytes);
  ReportNotices notices(shownName, err);
  const std::unique_ptr<ExportFormat> format =
      entry.toBundles({options.limits, confirmed, counts, notices});
  SentFilter filter(start.from, confirmed, *format);
  if (start.from > 0) filter.resendCorrectedFrom(start.correctionsSeen);
  ExportSink sink(fileName, shownName, filter, notices, err,
                  &corrections.corrections, corrections.shownName);
  const bool read = readAll(input, bytes, decoder, filter, sink, entry.digest,
                            shownName, err);
  if (counts.stopped) sender.notSentAfterStop(counts);
  // A report that may still be on its way into the file.
  if (read && confirmed.endsInDamage()) {
    err << messageLine(kExporterProgram, shownName,
                       "the file ends in damage from byte " +
                           std::to_string(confirmed.damageFrom()) +
                           " on (a report cut short, or still being copied "
                           "into place): it was not sent")
        << std::flush;
  }
  // The reports before a --state's start were sent before.
  sender.summarise(sink.summary().reports, filter.skipped(), counts.afterStop);
  if (filter.resent() > 0) {
    err << messageLine(kExporterProgram, shownName,
                       counted(filter.resent(), "report", "reports") +
                           " sent before were sent again for a new "
                           "correction")
        << std::flush;
  }
  if (!options.credentials.clientId.empty()) {
    err << messageLine(kExporterProgram, "",
                       "asked for " + counted(credentials.requests(),
                                              "access token", "access tokens"))
        << std::flush;
  }
  if (!read) return 2;
  const std::uint64_t end = confirmed.confirmedEnd(input.readSoFar());
  if (!options.state.empty()) {
    const int kept = keepState(options, start, end, confirmed, bytes,
                               corrections.bytes, err);
    if (kept >= 0) return kept;
  }
  if (counts.stopped || counts.tooLarge > 0 || confirmed.endsInDamage()) {
    return 3;
  }
  return readStatus(sink.summary());
}

// Takes the --state file's lock, for one send at a time, waiting for it
// within --deadline; -1 when it is held, else the exit status (said on
// standard error): 3 when another send held it throughout, as sending again
// later is safe, 2 when it cannot be taken at all.
int lockStateFor(const Options& options, std::unique_ptr<LockFile>* lock,
                 std::ostream& err) {
  const std::string shownState = shownFileName(options.state);
  bool busy = false;
  std::string reason;
  *lock = lockState(
      options.state, options.deadline,
      [&] {
        err << messageLine(
                   kExporterProgram, "",
                   "waiting for another send with " + shownState + " to finish")
            << std::flush;
      },
      &busy, &reason);
  if (*lock) return -1;
  if (!busy) {
    return fail(err, shownFileName(stateLockPath(options.state)), reason);
  }
  err << messageLine(kExporterProgram, shownState,
                     "another send with this state file did not finish "
                     "within the " +
                         std::to_string(options.deadline) +
                         " seconds of --deadline: nothing was sent")
      << std::flush;
  return 3;
}

// Reads the corrections file (none when missing and not given), refused
// with its reason on standard error.
bool readCorrections(const Options& options, CorrectionsFile* corrections,
                     std::ostream& err) {
  std::string reason;
  if (!loadCorrections(
          corrections->path, !options.corrections.empty(),
          &corrections->corrections, &corrections->bytes, &reason, [&] {
            err << messageLine(kExporterProgram, "",
                               "waiting for a correction to " +
                                   corrections->shownName + " to finish")
                << std::flush;
          })) {
    fail(err, corrections->shownName, reason);
    return false;
  }
  return true;
}

}  // namespace

int sendToServer(const Options& options, const FormatEntry& entry,
                 InputFile& input, const WordDecoder& decoder,
                 const std::string& fileName, CorrectionsFile& corrections,
                 std::ostream& err) {
  const std::string shownName = shownFileName(fileName);
  // A core file of this run would hold the token.
  disableCoreFiles();
  // The URL is judged once: here as one to send to, by the credentials as
  // one that carries them.
  const JudgedUrl send = judgeUrl(options.send);
  const int checked = checkSend(options, send, input, err);
  if (checked >= 0) return checked;
  HttpSettings settings;
  settings.caFile = options.caFile;
  std::string reason;
  const std::unique_ptr<HttpClient> client = makeHttpClient(settings, &reason);
  if (!client) return fail(err, "--send", reason);
  int status = 2;
  const std::unique_ptr<Credentials> credentials =
      credentialsFor(options, send, *client, err, &status);
  if (!credentials) return status;
  // Held until the state is written: a second send with the same state
  // would send the same reports again.
  std::unique_ptr<LockFile> lock;
  if (!options.state.empty()) {
    const int locked = lockStateFor(options, &lock, err);
    if (locked >= 0) return locked;
    // Read again under the lock: the send that held it may have sent
    // corrections written while this one waited, which its state names.
    CorrectionsFile again;
    again.path = corrections.path;
    again.shownName = corrections.shownName;
    if (!readCorrections(options, &again, err)) return 2;
    if (!resolveMerges(input, false, decoder, &again.corrections, &reason)) {
      return fail(err, shownName, reason);
    }
    corrections = std::move(again);
  }
  FhirSender sender(
      *client, *credentials, options.send, err, standardErrorIsTerminal(),
      shownName,
      [](int seconds) {
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
      },
      options.deadline);
  return sendReports(options, entry, input, decoder, fileName, corrections,
                     sender, *credentials, err);
}

namespace {

// The HTML page's date from --page-date, the environment or the clock;
// false for a date that is not one (said on standard error), a usage error
// whether the option or the variable that stands for it gave it.
bool pageSettings(const Options& options, const CorrectionsFile& corrections,
                  PageSettings& settings, std::ostream& err) {
  settings.overdueDays = options.overdueDays;
  settings.reportFile = options.file;
  settings.correctionsFile = options.corrections;
  settings.correctionsName = corrections.shownName;
  const char* variable = std::getenv(kPageDateVariable);
  const std::string typed = !options.pageDate.empty() ? options.pageDate
                            : variable != nullptr     ? variable
                                                      : "";
  if (typed.empty()) {
    settings.date = localDate();
    return true;
  }
  settings.date = dateNumber(typed);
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

}  // namespace

int writeToStream(const Options& options, const FormatEntry& entry,
                  InputFile& input, const WordDecoder& decoder,
                  const std::string& fileName, CorrectionsFile& corrections,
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
  ReportNotices notices(shownName, err);
  StreamOutput output{file ? file->stream() : toStandardOutput, notices,
                      PageSettings()};
  if (entry.datesPage &&
      !pageSettings(options, corrections, output.page, err)) {
    return kUsageStatus;
  }
  const std::unique_ptr<ExportFormat> format = entry.toStream(output);
  ExportSink sink(fileName, shownName, *format, notices, err,
                  &corrections.corrections, corrections.shownName);
  if (!readAll(input, input, decoder, *format, sink, entry.digest, shownName,
               err)) {
    return 2;
  }
  if (file && !file->commit(&reason)) return fail(err, outName, reason);
  if (!file) {
    toStandardOutput.flush();
    if (!standardOutput.error().empty()) {
      return fail(err, outName, standardOutput.error());
    }
  }
  return readStatus(sink.summary());
}

namespace {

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
  if (argc > 1 && std::string(argv[1]) == kCorrectCommand) {
    return runCorrect(argc - 1, argv + 1, err);
  }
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
    return kUsageStatus;
  }
  const std::string fileName =
      options.file == "-" ? "standard input" : options.file;
  const std::unique_ptr<InputFile> input =
      openReports(options, fileName, writesStandardOutput, err);
  if (!input) return 2;
  const Destination destination =
      !options.outputDir.empty() ? Destination::kFolder
      : !options.send.empty()    ? Destination::kServer
                                 : Destination::kStream;
  const FormatEntry* entry = findFormat(options.format, destination);
  if (entry == nullptr) {
    return misuse(err, "--format " + options.format, "cannot be written there");
  }
  CorrectionsFile corrections;
  corrections.path = correctionsPath(options.file, options.corrections);
  corrections.shownName = shownFileName(corrections.path);
  if (sameFile(options.output, corrections.path)) {
    return fail(err, outputName(options), "is the corrections file being read");
  }
  if (!readCorrections(options, &corrections, err)) return 2;
  if (!resolveMerges(*input, options.file == "-", *decoder,
                     &corrections.corrections, &reason)) {
    return fail(err, shownFileName(fileName), reason);
  }
  return entry->run(options, *entry, *input, *decoder, fileName, corrections,
                    err);
}

}  // namespace voruvezirud
