#include "export/correct.h"

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "export/base/corrections.h"
#include "export/base/format.h"
#include "export/base/report_fields.h"
#include "export/corrections_file.h"
#include "export/options.h"
#include "platform/account.h"
#include "platform/append_file.h"
#include "platform/encoding.h"
#include "platform/input_file.h"
#include "platform/messages.h"
#include "platform/private_files.h"
#include "platform/sha256.h"
#include "report/report.h"
#include "report/report_reader.h"

namespace voruvezirud {
namespace {

struct CorrectOptions {
  std::string file = kReportFileName;
  std::string corrections;
  std::string encoding = defaultEncoding();
  std::string kind;
  std::string target;
  std::string value;
  std::string person;
  std::string reason;
};

// The full digests of the reports (or records) whose key is the one named.
class KeyFinder : public ReportSink {
 public:
  KeyFinder(std::string key, bool client)
      : key_(std::move(key)), client_(client) {}
  void report(const ReadReport& report) override {
    const ReportDigest digest = client_ ? clientDigest(report) : report.digest;
    if (keyOf(digest) == key_) found_.insert(hexDigits(digest));
  }
  void damage(const Damage&) override {}
  std::size_t found() const { return found_.size(); }

 private:
  std::string key_;
  bool client_;
  std::set<std::string> found_;
};

// The line for a command line that CLI11 refuses: its own words.
std::string correctUsage(const CLI::ParseError& error, const CLI::App&) {
  return messageLine(kExporterProgram, kCorrectCommand,
                     shownFileName(error.what()));
}

// The kinds of correction as the help names them: "a, b or c".
std::string kindNames() {
  std::string names;
  const std::size_t count = std::size(kCorrectionKinds);
  for (std::size_t k = 0; k < count; ++k) {
    names += k == 0 ? "" : k + 1 == count ? " or " : ", ";
    names += kCorrectionKinds[k].name;
  }
  return names;
}

// The command line; -1 when the run goes on, else the exit status.
int parseCorrect(int argc, char** argv, CorrectOptions& options,
                 std::ostream& err) {
  CLI::App app{
      "Adds one correction to the corrections file beside the report file, "
      "after checking it against the report file, which stays as it is.",
      std::string(kExporterProgram) + " " + kCorrectCommand};
  app.add_option("KIND", options.kind, kindNames())->required();
  app.add_option("TARGET", options.target,
                 "report:KEY or client:KEY (the keys of the CSV), or line:N "
                 "for withdraw")
      ->required();
  app.add_option("VALUE", options.value,
                 "The corrected value: a date DD/MM/YYYY or a name; none for "
                 "void and withdraw");
  app.add_option("--by", options.person, "Who asks for the correction")
      ->required();
  app.add_option("--reason", options.reason, "Why the record is corrected")
      ->required();
  app.add_option("--report-file", options.file, "The report file")
      ->capture_default_str();
  app.add_option("--corrections", options.corrections,
                 "The corrections file (default: the report file's name "
                 "with .corrections added)");
  app.add_option("--encoding", options.encoding,
                 "What the report file's typed words are in")
      ->capture_default_str();
  app.footer(
      "Exit status: 0 the correction was added; 2 a correction that does "
      "not check, or a file that cannot be read or written; 64 usage "
      "error.");
  const int parsed = parseCommandLine(app, argc, argv, correctUsage, err);
  if (parsed >= 0) return parsed;
  // An empty name, from an unset variable say, names no file.
  for (const char* name : {"--report-file", "--corrections"}) {
    if (app.get_option(name)->count() > 0 &&
        app.get_option(name)->as<std::string>().empty()) {
      err << messageLine(kExporterProgram, name, "an empty file name")
          << std::flush;
      return kUsageStatus;
    }
  }
  return -1;
}

// Today as DD/MM/YYYY, or the environment's date; empty for one that is
// not a date.
std::string writtenDate() {
  const char* fixed = std::getenv(kCorrectionDateVariable);
  // Set but empty is unset, as for the page's date.
  if (fixed != nullptr && *fixed != '\0') {
    return calendarDate(fixed) ? fixed : "";
  }
  const std::uint32_t today = localDate();
  std::string text = std::to_string(today % 100 + 100).substr(1) + "/" +
                     std::to_string(today / 100 % 100 + 100).substr(1) + "/" +
                     std::to_string(today / 10000);
  return calendarDate(text) ? text : "";
}

// The correction as the command line gives it, with its date and account;
// false with the subject and reason of what does not check.
bool makeCorrection(const CorrectOptions& options, Correction* correction,
                    std::string* subject, std::string* why) {
  std::string account;
  if (!accountName(&account, why)) {
    *subject = "the account's name";
    return false;
  }
  correction->written = writtenDate();
  if (correction->written.empty()) {
    *subject = kCorrectionDateVariable;
    *why = "is not a date DD/MM/YYYY";
    return false;
  }
  // A tab or line end in an argument would make another line of it.
  for (const auto& [name, text] : {std::pair{"--by", &options.person},
                                   {"--reason", &options.reason},
                                   {"TARGET", &options.target}}) {
    if (const char* problem = fieldProblem(*text)) {
      *subject = name;
      *why = std::string("is ") + problem;
      return false;
    }
  }
  if (options.value.find_first_of("\t\r\n") != std::string::npos) {
    *subject = "VALUE";
    *why = "holds a tab or a line end";
    return false;
  }
  *subject = kCorrectCommand;
  const std::string line = correction->written + '\t' + account + '\t' +
                           options.person + '\t' + options.kind + '\t' +
                           options.target + '\t' + options.value + '\t' +
                           options.reason;
  return parseCorrection(line, correction, why);
}

// Whether the correction names what it mends: one report or typed record
// of the report file, or for a withdrawal an earlier correction; false with
// the subject and reason.
bool checkTarget(const CorrectOptions& options, const Correction& correction,
                 const Corrections& earlier, std::string* subject,
                 std::string* why, std::ostream& err) {
  if (correction.kind->action == CorrectionAction::kWithdraw) {
    const Correction* withdrawn = earlier.atLine(correction.withdrawnLine);
    *subject = "line:" + std::to_string(correction.withdrawnLine);
    if (withdrawn != nullptr) return true;
    *why = "is no correction in the corrections file";
    return false;
  }
  *subject = shownFileName(options.file);
  if (options.file == "-") {
    *subject = "--report-file";
    *why = "needs a report file, not standard input";
    return false;
  }
  const std::unique_ptr<WordDecoder> decoder =
      makeDecoder(options.encoding, why);
  if (!decoder) {
    *subject = "--encoding";
    return false;
  }
  const std::unique_ptr<InputFile> input =
      InputFile::open(options.file, why, [&err, subject] {
        err << messageLine(kExporterProgram, "",
                           "waiting for a save to " + *subject + " to finish")
            << std::flush;
      });
  if (!input) return false;
  KeyFinder finder(correction.key, correction.client);
  readReports(*input, *decoder, finder, sha256);
  if (!input->error().empty()) {
    *why = input->error();
    return false;
  }
  const char* what = correction.client ? "typed record" : "report";
  if (finder.found() == 1) return true;
  *why = "the key " + correction.key +
         (finder.found() == 0 ? std::string(" names no ") + what + " in it"
                              : std::string(" names more than one ") + what +
                                    "; name the other way");
  return false;
}

// The number of the last line in the file that is the given one, or 0.
std::uint64_t lineOf(const std::string& path, const std::string& line) {
  std::string bytes, err;
  if (!readRegularFile(path, kMaxCorrectionsBytes, &bytes, &err)) return 0;
  std::uint64_t number = 0, found = 0;
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t end = bytes.find('\n', at);
    if (end == std::string::npos) end = bytes.size();
    std::string_view text(bytes.data() + at, end - at);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    ++number;
    if (text == line) found = number;
    at = end + 1;
  }
  return found;
}

}  // namespace

int runCorrect(int argc, char** argv, std::ostream& err) {
  CorrectOptions options;
  const int parsed = parseCorrect(argc, argv, options, err);
  if (parsed >= 0) return parsed;
  const std::string path = correctionsPath(options.file, options.corrections);
  const std::string shownPath = shownFileName(path);
  if (path.empty()) {
    return fail(err, "--report-file",
                "needs a report file, not standard input");
  }
  // Nothing ever writes into the report file.
  if (sameFile(options.file, path)) {
    return fail(err, shownPath, "is the report file");
  }
  Corrections earlier;
  std::string bytes, subject, reason;
  const auto onWait = [&err, &shownPath] {
    err << messageLine(
               kExporterProgram, "",
               "waiting for another correction to " + shownPath + " to finish")
        << std::flush;
  };
  if (!loadCorrections(path, false, &earlier, &bytes, &reason, onWait)) {
    return fail(err, shownPath, reason);
  }
  Correction correction;
  if (!makeCorrection(options, &correction, &subject, &reason) ||
      !checkTarget(options, correction, earlier, &subject, &reason, err)) {
    return fail(err, subject, reason);
  }
  const std::string line = correctionLine(correction);
  // A last line cut off by hand stays a bad line of its own.
  const bool cutOff = !bytes.empty() && bytes.back() != '\n';
  const std::string text = (cutOff ? "\n" : "") + line + "\n";
  const SaveOutcome outcome = appendWhole(path, {text}, [&err, &shownPath] {
    err << messageLine(
               kExporterProgram, "",
               "waiting for another correction to " + shownPath + " to finish")
        << std::flush;
  });
  if (!outcome.saved) {
    return fail(err, shownPath,
                outcome.partLeft ? outcome.reason +
                                       "; part of the line is "
                                       "left: " +
                                       outcome.cutBackReason
                                 : outcome.reason);
  }
  err << messageLine(kExporterProgram, shownPath,
                     "line " + std::to_string(lineOf(path, line)) + ": " +
                         correction.kind->name + " added")
      << std::flush;
  return 0;
}

}  // namespace voruvezirud
