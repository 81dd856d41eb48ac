#include "export/options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <iostream>
#include <string>
#include <vector>

#include "export/fhir/access_token.h"
#include "platform/messages.h"
#include "platform/sha256.h"
#include "platform/text.h"

namespace voruvezirud {

int fail(std::ostream& err, const std::string& name,
         const std::string& reason) {
  err << messageLine(kExporterProgram, name, reason) << std::flush;
  return 2;
}

int misuse(std::ostream& err, const std::string& name,
           const std::string& reason) {
  fail(err, name, reason);
  return kUsageStatus;
}

namespace {

// What a rule asks of the command line once one of its options is given.
enum class RuleTest {
  // CLI11's own, which it checks as it parses and --help shows: every
  // other option given ("--a requires --b"), or none ("--a excludes --b",
  // both ways).
  kRequires,
  kExcludes,
  // The exporter's, checked after the parse: the option's value is not
  // empty, one of the other options is given, none is, or --format names
  // the other.
  kValue,
  kOneOf,
  kNoneOf,
  kFormat,
};

// One rule of which options go together, with its reason: CLI11 words
// the reasons of its own rules itself, which the option table's tests
// hold, and a kValue rule's reason follows the option's name.
struct OptionRule {
  std::array<const char*, 3> given;
  RuleTest test;
  std::array<const char*, 2> other;
  const char* reason;
};

// Every rule of the command line, those that the exporter checks in the
// order that it tells them. The look for empty values before the parse
// takes its reasons from the kValue rows.
constexpr OptionRule kOptionRules[] = {
    {{"--client-id"}, RuleTest::kRequires, {"--send"}, nullptr},
    {{"--client-id"}, RuleTest::kExcludes, {"--token-file"}, nullptr},
    {{"--private-key"},
     RuleTest::kRequires,
     {"--client-id", "--key-id"},
     nullptr},
    {{"--key-id"}, RuleTest::kRequires, {"--private-key"}, nullptr},
    {{"--client-secret-file"}, RuleTest::kRequires, {"--client-id"}, nullptr},
    {{"--client-secret-file"}, RuleTest::kExcludes, {"--private-key"}, nullptr},
    {{"--token-url"}, RuleTest::kRequires, {"--client-id"}, nullptr},
    {{"--scope"}, RuleTest::kRequires, {"--client-id"}, nullptr},
    {{"--state"}, RuleTest::kRequires, {"--send"}, nullptr},
    {{"--output"}, RuleTest::kValue, {}, "an empty file name"},
    {{"--client-id"},
     RuleTest::kOneOf,
     {"--private-key", "--client-secret-file"},
     "--client-id needs --private-key or --client-secret-file"},
    {{"--page-date", "--overdue-days"},
     RuleTest::kFormat,
     {"html"},
     "--page-date and --overdue-days need --format html"},
    {{"--output-dir"}, RuleTest::kValue, {}, "an empty folder name"},
    {{"--output-dir", "--send"},
     RuleTest::kFormat,
     {"fhir"},
     "--output-dir and --send need --format fhir"},
    {{"--output-dir"},
     RuleTest::kNoneOf,
     {"--send"},
     "--output-dir and --send exclude each other"},
    {{"--output"},
     RuleTest::kNoneOf,
     {"--output-dir", "--send"},
     "--output excludes --output-dir and --send"},
    {{"--bundle-entries", "--bundle-bytes"},
     RuleTest::kOneOf,
     {"--output-dir", "--send"},
     "--bundle-entries and --bundle-bytes need --output-dir or --send"},
    {{"--token-file", "--ca-file", "--deadline"},
     RuleTest::kOneOf,
     {"--send"},
     "--token-file, --ca-file and --deadline need --send"},
    // Empty values that only the look before the parse meets.
    {{"--send"}, RuleTest::kValue, {}, "an empty URL"},
    {{"--token-url"}, RuleTest::kValue, {}, "an empty URL"},
    {{"--corrections"}, RuleTest::kValue, {}, "an empty file name"},
    {{"--token-file"}, RuleTest::kValue, {}, "an empty file name"},
    {{"--ca-file"}, RuleTest::kValue, {}, "an empty file name"},
    {{"--state"}, RuleTest::kValue, {}, "an empty file name"},
    {{"--private-key"}, RuleTest::kValue, {}, "an empty file name"},
    {{"--client-secret-file"}, RuleTest::kValue, {}, "an empty file name"},
};

// Hands CLI11 the rules that it checks itself. Every option that a row
// names is looked up, so that a row that names no option stops every run
// (CLI11 throws), and the option table's tests with it.
void addCliRules(CLI::App& app) {
  for (const OptionRule& rule : kOptionRules) {
    for (const char* name : rule.given) {
      if (name != nullptr) app.get_option(name);
    }
    if (rule.test == RuleTest::kFormat) continue;
    CLI::Option* option = app.get_option(rule.given[0]);
    for (const char* other : rule.other) {
      if (other == nullptr) continue;
      CLI::Option* named = app.get_option(other);
      if (rule.test == RuleTest::kRequires) option->needs(named);
      if (rule.test == RuleTest::kExcludes) option->excludes(named);
    }
  }
}

// How many of the options are on the command line.
std::size_t givenOf(const CLI::App& app,
                    const std::array<const char*, 2>& names) {
  std::size_t given = 0;
  for (const char* name : names) {
    if (name != nullptr && app.get_option(name)->count() > 0) ++given;
  }
  return given;
}

// Whether the command line keeps the exporter's rule, one of whose
// options it gives.
bool keeps(const OptionRule& rule, const Options& options,
           const CLI::App& app) {
  const CLI::Option& option = *app.get_option(rule.given[0]);
  switch (rule.test) {
    case RuleTest::kValue:
      return option.count() == 0 || !option.results().back().empty();
    case RuleTest::kOneOf:
      return givenOf(app, rule.other) > 0;
    case RuleTest::kNoneOf:
      return givenOf(app, rule.other) == 0;
    case RuleTest::kFormat:
      return options.format == rule.other[0];
    case RuleTest::kRequires:
    case RuleTest::kExcludes:
      break;
  }
  return true;
}

// Why the parsed options cannot run, or empty when they can: the first
// rule of the exporter's that they break.
std::string brokenRule(const Options& options, const CLI::App& app) {
  for (const OptionRule& rule : kOptionRules) {
    bool given = false;
    for (const char* name : rule.given) {
      given = given || (name != nullptr && app.get_option(name)->count() > 0);
    }
    if (!given || keeps(rule, options, app)) continue;
    return rule.test == RuleTest::kValue
               ? std::string(rule.given[0]) + ": " + rule.reason
               : std::string(rule.reason);
  }
  return std::string();
}

// CLI11's range check, as --help shows it, with the exporter's words for a
// value outside it instead of CLI11's ("Value 0 not in range 1 to 3600").
// Only decimal digits pass: CLI11 would read "010" as octal and "0x10" as
// hexadecimal, and take a sign or spaces. Leading zeros are dropped, so that
// "010" is ten.
template <typename T>
CLI::Validator inRange(T min, T max) {
  const CLI::Range range(min, max);
  CLI::Validator check = range;
  check.operation([range, min, max](std::string& input) {
    const std::string typed = input;
    if (!input.empty() &&
        std::all_of(input.begin(), input.end(), isAsciiDigit)) {
      const std::size_t zeros = input.find_first_not_of('0');
      input.erase(0, zeros == std::string::npos ? input.size() - 1 : zeros);
      if (range(input).empty()) return std::string();
    }
    return "'" + typed + "' is not a whole number from " + std::to_string(min) +
           " to " + std::to_string(max);
  });
  return check;
}

// The line for a command line that CLI11 refuses. Its texts that are
// capitalised or name its types ("The following argument was not expected",
// "1 required INT missing", "At Most 1 required but received 2", "Could not
// convert") are said in the exporter's words; the others, already of the
// form "--option: reason" or "--a requires --b", pass as they are.
std::string usageLine(const CLI::ParseError& error, const CLI::App& app) {
  const std::string text = error.what();
  if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
    const std::vector<std::string> extras = app.remaining();
    if (!extras.empty()) {
      const std::string& first = extras.front();
      const bool option = first.size() > 1 && first[0] == '-';
      return messageLine(kExporterProgram, shownFileName(first),
                         option ? "no such option"
                                : "not expected: the report file is named "
                                  "already");
    }
  }
  const bool mismatch =
      dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr;
  const bool conversion =
      dynamic_cast<const CLI::ConversionError*>(&error) != nullptr;
  for (const CLI::Option* option : app.get_options()) {
    const std::string name = option->get_name();
    if (mismatch && text.rfind(name + ": ", 0) == 0) {
      const bool missing =
          text.size() >= 8 && text.compare(text.size() - 8, 8, " missing") == 0;
      return messageLine(kExporterProgram, name,
                         missing ? "needs a value" : "is given more than once");
    }
    if (conversion &&
        text.rfind("Could not convert: " + name + " = ", 0) == 0) {
      return messageLine(kExporterProgram, name, "takes no value");
    }
  }
  return messageLine(kExporterProgram, "", shownFileName(text));
}

// The report file, its format, its encoding and where the output goes.
void addFileOptions(CLI::App& app, Options& options) {
  const std::vector<std::string> names = formatNames();
  app.add_option("FILE", options.file, "The report file; - for standard input")
      ->capture_default_str();
  app.add_option("--format", options.format, "What to write")
      ->check(CLI::IsMember(names))
      ->capture_default_str();
  app.add_option("--corrections", options.corrections,
                 "Apply the corrections in this file (default: the report "
                 "file's name with .corrections added); '" +
                     std::string(kExporterProgram) +
                     " correct --help' tells how to add one");
  app.add_option("--output", options.output,
                 "Write to this file instead of standard output");
  app.add_option("--encoding", options.encoding,
                 "What the typed words are in, as iconv names it "
                 "(UTF-8, CP437, CP850, CP1252, ISO-8859-1, ...)")
      ->capture_default_str();
}

// The token endpoint's credentials.
void addClientOptions(CLI::App& app, Options& options) {
  app.add_option("--client-id", options.credentials.clientId,
                 "With --send: get access tokens from the server's token "
                 "endpoint (SMART Backend Services) as this client, "
                 "instead of a bearer token");
  app.add_option("--private-key", options.credentials.privateKey,
                 "With --client-id: prove the client with a JWT signed "
                 "by the PEM private key in this file (RSA: RS384, EC "
                 "P-384: ES384)");
  app.add_option("--key-id", options.credentials.keyId,
                 "The key's kid in the JWKS that the server holds for "
                 "the client");
  app.add_option("--client-secret-file", options.credentials.secretFile,
                 "With --client-id: prove the client with the secret on "
                 "this file's first line (client_secret_basic)");
  app.add_option("--token-url", options.credentials.tokenUrl,
                 "With --client-id: the token endpoint, instead of the one "
                 "that the server's .well-known/smart-configuration names");
  app.add_option("--scope", options.credentials.scope,
                 "With --client-id: the scopes to ask for")
      ->capture_default_str();
}

// Sending to a server: where, with what token or credentials, within what
// deadline, and from where in the file.
void addSendOptions(CLI::App& app, Options& options) {
  app.add_option(
      "--output-dir", options.outputDir,
      "With --format fhir: write Bundles that a server takes, each within the "
      "limits below, as bundle-000001.json and on into this folder");
  app.add_option(
      "--send", options.send,
      "With --format fhir: send those Bundles to the FHIR server at this base "
      "URL, with the bearer token from the environment variable " +
          std::string(kTokenVariable) +
          ", --token-file or --client-id's token endpoint");
  app.add_option("--token-file", options.credentials.tokenFile,
                 "Read the bearer token from this file's first line");
  app.add_option(
      "--ca-file", options.caFile,
      "Trust the CA certificates in this PEM file instead of the system's");
  app.add_option("--deadline", options.deadline,
                 "With --send: the most seconds that one Bundle may "
                 "take, its retries and pauses included (and, with --state, "
                 "the wait for another send with that state file)")
      ->transform(inRange(1, 3600))
      ->capture_default_str();
  addClientOptions(app, options);
  app.add_option("--state", options.state,
                 "With --send: keep in this file where the part of the "
                 "report file that the server confirmed ends, and send only "
                 "the reports after it next time (and those before it that a "
                 "new correction is about); one send at a time per "
                 "file (locking FILE.lock beside it)");
}

// The limits of split Bundles.
void addBundleOptions(CLI::App& app, Options& options) {
  app.add_option("--bundle-entries", options.limits.entries,
                 "The most entries in one Bundle")
      ->transform(inRange(kMinBundleEntries, std::size_t{1} << 30))
      ->capture_default_str();
  app.add_option("--bundle-bytes", options.limits.bytes,
                 "The most bytes in one Bundle")
      ->transform(inRange(std::size_t{1}, std::size_t{1} << 40))
      ->capture_default_str();
}

// The HTML page's date and its overdue limit.
void addPageOptions(CLI::App& app, Options& options) {
  app.add_option(
      "--page-date", options.pageDate,
      "With --format html: the page's date, DD/MM/YYYY, from which overdue "
      "clients and implausible dates are counted (default: the environment "
      "variable " +
          std::string(kPageDateVariable) + ", else today)");
  app.add_option("--overdue-days", options.overdueDays,
                 "With --format html: a client whose last complete assessment "
                 "is older than this many days is overdue, and one with no "
                 "contact for twice as many lost to follow-up")
      ->transform(inRange(1, 36500))
      ->capture_default_str();
}

// The options' groups, --version and the help's closing words.
void describe(CLI::App& app, Options& options) {
  app.set_version_flag(
      "--version", std::string(kExporterProgram) + " " + VORUVEZIRUD_VERSION);
  addFileOptions(app, options);
  addSendOptions(app, options);
  addBundleOptions(app, options);
  addPageOptions(app, options);
  addCliRules(app);
  app.footer(
      "Exit status: 0 every report whole and consistent; 1 some damaged or "
      "inconsistent (the rest exported); 2 a file that cannot be read or "
      "written, or stays locked by a save; 3 not every report was sent "
      "(--send), or another send held --state's file past --deadline; 64 a "
      "usage error: options that are unknown, do not go "
      "together or have a value that cannot be used.");
}

// What an option's empty value leaves it without.
const char* emptyValueReason(const std::string& name) {
  for (const OptionRule& rule : kOptionRules) {
    if (rule.test == RuleTest::kValue && name == rule.given[0]) {
      return rule.reason;
    }
  }
  return "an empty value";
}

// The first argument that gives no usable value where one is needed, with
// why; false when there is none. An empty value is never taken for "not
// given": "--send ''" would write the Bundles to standard output and end with
// status 0, and CLI11 reads "--output=" as "--output" and takes the next
// argument for its value, so "--output= other.txt" would overwrite other.txt.
// An unknown option ends the look, for CLI11 to name it.
bool emptyValue(const CLI::App& app, int argc, char** argv,
                std::string* subject, std::string* reason) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const std::size_t equals = arg.find('=');
    const bool option = arg.size() > 2 && arg.compare(0, 2, "--") == 0;
    if (arg == "--") {
      for (++i; i < argc; ++i) {
        if (argv[i][0] == '\0') break;
      }
      if (i == argc) return false;
    } else if (option && equals != std::string::npos) {
      const std::string name = arg.substr(0, equals);
      *subject = arg;
      if (name == "--help" || name == "--version") {
        *subject = name;
        *reason = "takes no value";
        return true;
      }
      if (equals + 1 == arg.size()) {
        *reason = "no value after '='";
        return true;
      }
      continue;
    } else if (option) {
      const CLI::Option* known = app.get_option_no_throw(arg);
      if (known == nullptr) return false;
      if (known->get_items_expected_min() == 0 || i + 1 == argc) continue;
      if (argv[++i][0] != '\0') continue;
      *subject = arg;
      *reason = emptyValueReason(arg);
      return true;
    } else if (!arg.empty()) {
      continue;
    }
    *subject = "FILE";
    *reason = "an empty file name";
    return true;
  }
  return false;
}

// Tells where the options are, after each usage error.
std::string forHelp() {
  return std::string("Run '") + kExporterProgram +
         " --help' for the options.\n";
}

// The exporter's lines for a command line that CLI11 refuses.
std::string exporterUsage(const CLI::ParseError& error, const CLI::App& app) {
  return usageLine(error, app) + forHelp();
}

}  // namespace

int parseCommandLine(CLI::App& app, int argc, char** argv, UsageLine usage,
                     std::ostream& err) {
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
    err << usage(error, app) << std::flush;
    return kUsageStatus;
  }
  return -1;
}

// Parses the options; -1 when the run goes on, else the exit status.
int parseOptions(int argc, char** argv, Options& options, std::ostream& err) {
  CLI::App app{
      "Reads the reports of the voruvezirud questionnaire back from its report "
      "file, names every damaged or inconsistent one on standard error, and "
      "writes the reports as a table, as data or as an HTML page.",
      kExporterProgram};
  describe(app, options);
  std::string subject;
  std::string reason;
  if (emptyValue(app, argc, argv, &subject, &reason)) {
    err << messageLine(kExporterProgram, shownFileName(subject), reason)
        << forHelp() << std::flush;
    return kUsageStatus;
  }
  const int parsed = parseCommandLine(app, argc, argv, exporterUsage, err);
  if (parsed >= 0) return parsed;
  options.limitsGiven = app.get_option("--bundle-entries")->count() > 0 ||
                        app.get_option("--bundle-bytes")->count() > 0;
  if (const std::string wrong = brokenRule(options, app); !wrong.empty()) {
    err << messageLine(kExporterProgram, "", wrong) << forHelp() << std::flush;
    return kUsageStatus;
  }
  return -1;
}

}  // namespace voruvezirud
