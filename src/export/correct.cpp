#include "export/correct.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "export/base/calendar.h"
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
  std::string keep;
};

// The full digests of the reports (or records) whose key is the one named,
// and for a merge or distinct line the other record's too, with where each
// record's last assessment stands: its corrected date, then its place.
class KeyFinder : public ReportSink {
 public:
  KeyFinder(const Correction& correction, Corrections& earlier)
      : correction_(correction), earlier_(earlier) {}
  void report(const ReadReport& report) override {
    const ReportDigest digest =
        correction_.client ? clientDigest(report) : report.digest;
    const std::string key = keyOf(digest);
    for (std::size_t k = 0; k < 2; ++k) {
      if (key != (k == 0 ? correction_.key : correction_.otherKey)) continue;
      found_[k].insert(hexDigits(digest));
      if (joinsRecords(*correction_.kind)) noteLast(report, k);
    }
    if (joinsRecords(*correction_.kind)) earlier_.noteRecord(report);
  }
  void damage(const Damage&) override {}
  std::size_t found(std::size_t k) const { return found_[k].size(); }
  // Whether the other record's last assessment is the later one.
  bool otherIsLater() const { return last_[1] > last_[0]; }

 private:
  // A voided report is no assessment; a date that is none is before all.
  void noteLast(const ReadReport& report, std::size_t k) {
    const Amendments amendments =
        earlier_.amendmentsFor(report.digest, clientDigest(report));
    if (amendments.voided != nullptr) return;
    const Correction* date =
        amendments
            .by[static_cast<std::size_t>(CorrectedField::kAssessmentDate)];
    const std::uint32_t day =
        dateNumber(date != nullptr ? date->value : report.record.todaysDate);
    last_[k] = std::max(last_[k], std::pair<std::uint32_t, std::uint64_t>(
                                      day, report.place.offset + 1));
  }

  const Correction& correction_;
  Corrections& earlier_;
  std::set<std::string> found_[2];
  std::pair<std::uint32_t, std::uint64_t> last_[2] = {};
};

// The line for a command line that CLI11 refuses: its own words.
std::string correctUsage(const CLI::ParseError& error, const CLI::App&) {
  return messageLine(kExporterProgram, kCorrectCommand,
                     shownFileName(error.what()));
}

// The kinds of correction as the help names them, "a, b or c", in the
// table's order but the withdrawal last, as it undoes the others.
std::string kindNames() {
  std::vector<const char*> kinds;
  for (const bool withdraw : {false, true}) {
    for (const CorrectionKind& kind : kCorrectionKinds) {
      if ((kind.action == CorrectionAction::kWithdraw) == withdraw) {
        kinds.push_back(kind.name);
      }
    }
  }
  std::string names;
  for (std::size_t k = 0; k < kinds.size(); ++k) {
    names += k == 0 ? "" : k + 1 == kinds.size() ? " or " : ", ";
    names += kinds[k];
  }
  return names;
}

// What the options say against each other that CLI11 does not check; -1
// when nothing, else the exit status (said on standard error).
int misusedOptions(const CLI::App& app, const CorrectOptions& options,
                   std::ostream& err) {
  if (!options.keep.empty() &&
      (options.kind != "merge" ||
       (options.keep != options.target && options.keep != options.value))) {
    err << messageLine(kExporterProgram, "--keep",
                       options.kind != "merge"
                           ? "is for merge alone"
                           : "names neither of the two records")
        << std::flush;
    return kUsageStatus;
  }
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
                 "The corrected value: a date DD/MM/YYYY or a name; for "
                 "merge and distinct the other client:KEY; none for void "
                 "and withdraw");
  app.add_option("--by", options.person, "Who asks for the correction")
      ->required();
  app.add_option("--reason", options.reason, "Why the record is corrected")
      ->required();
  app.add_option("--keep", options.keep,
                 "For merge: the record that survives, one of the two "
                 "client:KEY (default: the one whose last assessment is "
                 "later)");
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
  return misusedOptions(app, options, err);
}

// Today as DD/MM/YYYY, or the environment's date; empty for one that is
// not a date.
std::string writtenDate() {
  const char* fixed = std::getenv(kCorrectionDateVariable);
  // Set but empty is unset, as for the page's date.
  if (fixed != nullptr && *fixed != '\0') {
    return dateNumber(fixed) != 0 ? fixed : "";
  }
  const std::string text = typedForm(localDate());
  return dateNumber(text) != 0 ? text : "";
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
  // A line copied from the page and run unedited names no one and no
  // reason: refused, so that it writes nothing.
  for (const auto& [name, text, placeholder] :
       {std::tuple{"--by", &options.person, kPersonPlaceholder},
        {"--reason", &options.reason, kReasonPlaceholder}}) {
    if (*text == placeholder) {
      *subject = name;
      *why = std::string("is the page's placeholder '") + placeholder +
             "': give the real one";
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

// Whether two records may be merged or kept apart: not when the earlier
// merges make them one client already; a merge's survivor goes first, the
// one --keep names or else the one whose last assessment is later. False
// with why.
bool checkJoin(const CorrectOptions& options, const KeyFinder& finder,
               Corrections& earlier, Correction* correction, std::string* why) {
  earlier.resolveMerges(true);
  if (earlier.survivorKey(correction->key) ==
      earlier.survivorKey(correction->otherKey)) {
    *why = "client:" + correction->key + " and client:" + correction->otherKey +
           " are one client by a merge already" +
           (correction->kind->action == CorrectionAction::kMerge
                ? ""
                : ": withdraw the merge instead");
    return false;
  }
  if (correction->kind->action != CorrectionAction::kMerge) return true;
  const bool swap = options.keep.empty() ? finder.otherIsLater()
                                         : options.keep == options.value;
  if (swap) {
    std::swap(correction->key, correction->otherKey);
    correction->value = "client:" + correction->otherKey;
  }
  return true;
}

// Whether the correction names what it mends: one report or typed record
// of the report file (two for a merge or distinct line), or for a
// withdrawal an earlier correction; false with the subject and reason.
bool checkTarget(const CorrectOptions& options, Correction* correction,
                 Corrections& earlier, std::string* subject, std::string* why,
                 std::ostream& err) {
  if (correction->kind->action == CorrectionAction::kWithdraw) {
    const Correction* withdrawn = earlier.atLine(correction->withdrawnLine);
    *subject = "line:" + std::to_string(correction->withdrawnLine);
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
  KeyFinder finder(*correction, earlier);
  readReports(*input, *decoder, finder, sha256);
  if (!input->error().empty()) {
    *why = input->error();
    return false;
  }
  const char* what = correction->client ? "typed record" : "report";
  const bool joins = joinsRecords(*correction->kind);
  for (std::size_t k = 0; k < (joins ? 2u : 1u); ++k) {
    if (finder.found(k) == 1) continue;
    *why = "the key " + (k == 0 ? correction->key : correction->otherKey) +
           (finder.found(k) == 0 ? std::string(" names no ") + what + " in it"
                                 : std::string(" names more than one ") + what +
                                       "; name the other way");
    return false;
  }
  return !joins || checkJoin(options, finder, earlier, correction, why);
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
      !checkTarget(options, &correction, earlier, &subject, &reason, err)) {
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
