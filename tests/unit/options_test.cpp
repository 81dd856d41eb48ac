// The exporter's command line: argument lists in, the options or the exact
// usage message out, one row for each rule that the exporter's guide lists.
#include "export/options.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "export/correct.h"

namespace voruvezirud {
namespace {

constexpr char kForHelp[] =
    "Run 'voruvezirud-export --help' for the options.\n";

struct Parsed {
  int status;
  std::string err;
  std::string out;
  Options options;
};

// Parses the arguments as the exporter's main would, with what it writes to
// standard output kept.
Parsed parse(std::vector<std::string> args) {
  args.insert(args.begin(), "voruvezirud-export");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  Parsed parsed{};
  std::ostringstream err;
  std::ostringstream out;
  std::streambuf* const saved = std::cout.rdbuf(out.rdbuf());
  parsed.status = parseOptions(static_cast<int>(args.size()), argv.data(),
                               parsed.options, err);
  std::cout.rdbuf(saved);
  parsed.err = err.str();
  parsed.out = out.str();
  return parsed;
}

struct Refusal {
  std::vector<std::string> args;
  // The first line, after "voruvezirud-export: ".
  const char* message;
};

// Each usage error, by the rule that refuses it.
const Refusal kRefusals[] = {
    // Arguments that CLI11 does not take.
    {{"--colour"}, "--colour: no such option"},
    {{"-x"}, "-x: no such option"},
    {{"a.txt", "b.txt"},
     "b.txt: not expected: the report file is named already"},
    {{"--output"}, "--output: needs a value"},
    {{"--output", "a", "--output", "b"}, "--output: is given more than once"},
    {{"--format", "xml"}, "--format: xml not in {table,csv,fhir,html}"},
    // A flag's value that CLI11 cannot read, past an option it does not
    // know (which ends the look for empty values).
    {{"--colour", "--version=maybe"}, "--version: takes no value"},
    // An empty value, however it is written.
    {{"--output="}, "--output=: no value after '='"},
    {{"--format=", "csv"}, "--format=: no value after '='"},
    {{"--help=yes"}, "--help: takes no value"},
    {{"--version=0"}, "--version: takes no value"},
    {{"--output", ""}, "--output: an empty file name"},
    {{"--token-file", ""}, "--token-file: an empty file name"},
    {{"--ca-file", ""}, "--ca-file: an empty file name"},
    {{"--state", ""}, "--state: an empty file name"},
    {{"--private-key", ""}, "--private-key: an empty file name"},
    {{"--client-secret-file", ""}, "--client-secret-file: an empty file name"},
    {{"--output-dir", ""}, "--output-dir: an empty folder name"},
    {{"--send", ""}, "--send: an empty URL"},
    {{"--token-url", ""}, "--token-url: an empty URL"},
    {{"--format", ""}, "--format: an empty value"},
    {{"--page-date", ""}, "--page-date: an empty value"},
    {{""}, "FILE: an empty file name"},
    {{"--", ""}, "FILE: an empty file name"},
    // An unknown option ends the look for empty values, and is named.
    {{"--colour", ""}, "--colour: no such option"},
    // Numbers in decimal digits alone, within the range.
    {{"--format", "fhir", "--send", "https://h/", "--deadline", "0"},
     "--deadline: '0' is not a whole number from 1 to 3600"},
    {{"--format", "fhir", "--send", "https://h/", "--deadline", "3601"},
     "--deadline: '3601' is not a whole number from 1 to 3600"},
    {{"--format", "fhir", "--send", "https://h/", "--deadline", "+5"},
     "--deadline: '+5' is not a whole number from 1 to 3600"},
    {{"--format", "fhir", "--send", "https://h/", "--deadline", "0x10"},
     "--deadline: '0x10' is not a whole number from 1 to 3600"},
    {{"--format", "fhir", "--send", "https://h/", "--deadline", " 5"},
     "--deadline: ' 5' is not a whole number from 1 to 3600"},
    {{"--format", "fhir", "--send", "https://h/", "--deadline", "000"},
     "--deadline: '000' is not a whole number from 1 to 3600"},
    {{"--format", "fhir", "--output-dir", "d", "--bundle-entries", "3"},
     "--bundle-entries: '3' is not a whole number from 4 to 1073741824"},
    {{"--format", "fhir", "--output-dir", "d", "--bundle-bytes", "0"},
     "--bundle-bytes: '0' is not a whole number from 1 to 1099511627776"},
    {{"--format", "html", "--overdue-days", "36501"},
     "--overdue-days: '36501' is not a whole number from 1 to 36500"},
    // Options that do not go together.
    {{"--output-dir", "d"}, "--output-dir and --send need --format fhir"},
    {{"--format", "csv", "--send", "https://h/"},
     "--output-dir and --send need --format fhir"},
    {{"--format", "fhir", "--output-dir", "d", "--send", "https://h/"},
     "--output-dir and --send exclude each other"},
    {{"--format", "fhir", "--output-dir", "d", "--output", "o"},
     "--output excludes --output-dir and --send"},
    {{"--format", "fhir", "--send", "https://h/", "--output", "o"},
     "--output excludes --output-dir and --send"},
    {{"--format", "fhir", "--bundle-entries", "10"},
     "--bundle-entries and --bundle-bytes need --output-dir or --send"},
    {{"--format", "fhir", "--bundle-bytes", "1000"},
     "--bundle-entries and --bundle-bytes need --output-dir or --send"},
    {{"--format", "fhir", "--token-file", "t"},
     "--token-file, --ca-file and --deadline need --send"},
    {{"--format", "fhir", "--output-dir", "d", "--ca-file", "c"},
     "--token-file, --ca-file and --deadline need --send"},
    {{"--deadline", "5"}, "--token-file, --ca-file and --deadline need --send"},
    {{"--page-date", "01/02/2026"},
     "--page-date and --overdue-days need --format html"},
    {{"--format", "csv", "--overdue-days", "5"},
     "--page-date and --overdue-days need --format html"},
    // The token endpoint's options and their companions.
    {{"--format", "fhir", "--send", "https://h/", "--client-id", "c"},
     "--client-id needs --private-key or --client-secret-file"},
    {{"--client-id", "c", "--client-secret-file", "s"},
     "--client-id requires --send"},
    {{"--format", "fhir", "--send", "https://h/", "--client-id", "c",
      "--client-secret-file", "s", "--token-file", "t"},
     "--token-file excludes --client-id"},
    {{"--format", "fhir", "--send", "https://h/", "--client-id", "c",
      "--private-key", "k"},
     "--private-key requires --key-id"},
    {{"--format", "fhir", "--send", "https://h/", "--client-id", "c",
      "--key-id", "k", "--client-secret-file", "s"},
     "--key-id requires --private-key"},
    {{"--format", "fhir", "--send", "https://h/", "--client-id", "c",
      "--private-key", "k", "--key-id", "i", "--client-secret-file", "s"},
     "--private-key excludes --client-secret-file"},
    {{"--format", "fhir", "--send", "https://h/", "--token-url", "https://t/"},
     "--token-url requires --client-id"},
    {{"--format", "fhir", "--send", "https://h/", "--scope", "system/*.rs"},
     "--scope requires --client-id"},
    {{"--format", "fhir", "--state", "s"}, "--state requires --send"},
    // CLI11's rules come before the arguments it does not expect, and
    // before the exporter's own rules.
    {{"--colour", "--state", "s"}, "--state requires --send"},
    {{"--private-key", "k", "--page-date", "01/02/2026"},
     "--private-key requires --client-id"},
};

TEST(Options, EachRuleRefusesWithItsMessage) {
  for (const Refusal& refusal : kRefusals) {
    std::string shown;
    for (const std::string& arg : refusal.args) shown += " '" + arg + "'";
    SCOPED_TRACE(shown);
    const Parsed parsed = parse(refusal.args);
    EXPECT_EQ(parsed.status, 64);
    EXPECT_EQ(parsed.err, std::string("voruvezirud-export: ") +
                              refusal.message + "\n" + kForHelp);
    EXPECT_EQ(parsed.out, "");
  }
}

TEST(Options, NothingGivenIsTheTableOfTheReportFile) {
  const Parsed parsed = parse({});
  ASSERT_EQ(parsed.status, -1) << parsed.err;
  EXPECT_EQ(parsed.err, "");
  EXPECT_EQ(parsed.options.file, "etohdsmv.txt");
  EXPECT_EQ(parsed.options.format, "table");
  EXPECT_EQ(parsed.options.output, "");
  EXPECT_EQ(parsed.options.outputDir, "");
  EXPECT_EQ(parsed.options.send, "");
  EXPECT_FALSE(parsed.options.limitsGiven);
  EXPECT_EQ(parsed.options.deadline, 300);
  EXPECT_EQ(parsed.options.overdueDays, 90);
}

TEST(Options, ValuesReachTheOptions) {
  const Parsed sent = parse({"--format=fhir",
                             "--send",
                             "https://h/fhir",
                             "--deadline",
                             "010",
                             "--client-id",
                             "c",
                             "--private-key",
                             "k.pem",
                             "--key-id",
                             "i",
                             "--token-url",
                             "https://h/token",
                             "--scope",
                             "system/*.cruds",
                             "--state",
                             "st",
                             "--ca-file",
                             "ca.pem",
                             "in.txt"});
  ASSERT_EQ(sent.status, -1) << sent.err;
  EXPECT_EQ(sent.options.file, "in.txt");
  EXPECT_EQ(sent.options.format, "fhir");
  EXPECT_EQ(sent.options.send, "https://h/fhir");
  // Leading zeros are decimal: ten, not eight.
  EXPECT_EQ(sent.options.deadline, 10);
  EXPECT_EQ(sent.options.credentials.clientId, "c");
  EXPECT_EQ(sent.options.credentials.privateKey, "k.pem");
  EXPECT_EQ(sent.options.credentials.keyId, "i");
  EXPECT_EQ(sent.options.credentials.tokenUrl, "https://h/token");
  EXPECT_EQ(sent.options.credentials.scope, "system/*.cruds");
  EXPECT_EQ(sent.options.state, "st");
  EXPECT_EQ(sent.options.caFile, "ca.pem");
  EXPECT_FALSE(sent.options.limitsGiven);

  const Parsed split =
      parse({"--format", "fhir", "--output-dir", "out", "--bundle-entries", "4",
             "--bundle-bytes", "1099511627776", "-"});
  ASSERT_EQ(split.status, -1) << split.err;
  EXPECT_EQ(split.options.file, "-");
  EXPECT_EQ(split.options.outputDir, "out");
  EXPECT_TRUE(split.options.limitsGiven);
  EXPECT_EQ(split.options.limits.entries, 4u);
  EXPECT_EQ(split.options.limits.bytes, std::size_t{1} << 40);

  const Parsed page =
      parse({"--format", "html", "--page-date", "31/12/2026", "--overdue-days",
             "36500", "--output", "page.html", "--encoding", "CP850"});
  ASSERT_EQ(page.status, -1) << page.err;
  EXPECT_EQ(page.options.pageDate, "31/12/2026");
  EXPECT_EQ(page.options.overdueDays, 36500);
  EXPECT_EQ(page.options.output, "page.html");
  EXPECT_EQ(page.options.encoding, "CP850");

  const Parsed secret =
      parse({"--format", "fhir", "--send", "https://h/", "--client-id", "c",
             "--client-secret-file", "s"});
  ASSERT_EQ(secret.status, -1) << secret.err;
  EXPECT_EQ(secret.options.credentials.secretFile, "s");
}

TEST(Options, AfterTwoDashesAnArgumentIsTheFile) {
  const Parsed parsed = parse({"--", "--output"});
  ASSERT_EQ(parsed.status, -1) << parsed.err;
  EXPECT_EQ(parsed.options.file, "--output");
  EXPECT_EQ(parsed.options.output, "");
}

TEST(Options, HelpAndVersionGoToStandardOutputWithStatus0) {
  const Parsed help = parse({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_NE(help.out.find("--format"), std::string::npos);
  EXPECT_NE(help.out.find("Exit status: 0"), std::string::npos);
  EXPECT_EQ(help.out.back(), '\n');

  const Parsed version = parse({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.err, "");
  EXPECT_EQ(version.out.rfind("voruvezirud-export ", 0), 0u) << version.out;
  EXPECT_EQ(version.out.back(), '\n');
}

// The correct command's usage errors, through the same parse: CLI11's own
// words but for the empty file names, so that a CLI11 whose words differ
// fails here.
TEST(Options, TheCorrectCommandSaysItsUsageErrors) {
  const Refusal refusals[] = {
      {{}, "correct: KIND is required"},
      {{"void"}, "correct: TARGET is required"},
      {{"void", "report:abc"}, "correct: --by is required"},
      {{"void", "report:abc", "--by", "x"}, "correct: --reason is required"},
      {{"--by"}, "correct: --by: 1 required TEXT missing"},
      {{"void", "report:abc", "--by", "x", "--reason", "y", "--colour"},
       "correct: The following argument was not expected: --colour"},
      {{"void", "report:abc", "--by", "x", "--reason", "y", "--report-file",
        ""},
       "--report-file: an empty file name"},
  };
  for (const Refusal& refusal : refusals) {
    std::vector<std::string> args = refusal.args;
    args.insert(args.begin(), "correct");
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::ostringstream err;
    EXPECT_EQ(runCorrect(static_cast<int>(args.size()), argv.data(), err), 64)
        << refusal.message;
    EXPECT_EQ(err.str(),
              std::string("voruvezirud-export: ") + refusal.message + "\n");
  }
}

}  // namespace
}  // namespace voruvezirud
