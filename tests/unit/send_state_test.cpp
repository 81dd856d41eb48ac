// --state's parts: where the confirmed part of a send ends, what its file
// holds, and which start a later send takes.
#include "export/fhir/send_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "held_lock.h"
#include "platform/messages.h"
#include "platform/sha256.h"
#include "stepped_clock.h"
#include "temp_folder.h"
#include "written_report.h"

namespace voruvezirud {
namespace {

ReportDigest digestOf(std::string_view bytes) { return sha256(bytes); }

// Ten reports of ten clients, report k at byte 1000 * (k - 1).
std::vector<ReadReport> tenReports() {
  std::vector<ReadReport> reports;
  for (int k = 1; k <= 10; ++k) {
    AssessmentRecord record;
    record.todaysDate = "13/12/2026";
    record.firstName = "Client" + std::to_string(k);
    record.lastName = "Berg";
    record.dateOfBirth = "02/05/1980";
    record.answers.fill('n');
    record.noTally = 11;
    ReadReport report =
        writtenAndRead(record, static_cast<std::uint64_t>(k), digestOf);
    report.place.offset = 1000 * static_cast<std::uint64_t>(k - 1);
    report.end = report.place.offset + 900;
    reports.push_back(report);
  }
  return reports;
}

struct Case {
  const char* name;
  std::uint64_t from;
  // The Bundle that the server refuses (0 for none), the report made too
  // large for any Bundle (0 for none), and whether report 2 comes again at
  // the end as an eleventh, byte for byte.
  std::uint64_t refuse;
  int tooLarge;
  bool copyAtEnd;
  std::uint64_t end;
  std::vector<std::uint64_t> sent;
  // Where damage begins, among the reports by that offset (0 for none), and
  // whether the file ends in it.
  std::uint64_t damageAt = 0;
  bool endsInDamage = false;
};

// A server that takes every Bundle but one, and keeps the reports taken.
struct RefusingServer : BundleSink {
  bool take(const Bundle& bundle) override {
    if (bundle.number == refuse) return false;
    for (const BundledReport& report : bundle.reports) {
      sent.push_back(report.number);
    }
    return true;
  }
  std::uint64_t refuse = 0;
  std::vector<std::uint64_t> sent;
};

TEST(SendState, TheConfirmedPartEndsBeforeTheFirstReportNotConfirmed) {
  const std::vector<Case> cases = {
      {"all confirmed", 0, 0, 0, false, 10500, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {"after three sent before",
       3000,
       0,
       0,
       false,
       10500,
       {4, 5, 6, 7, 8, 9, 10}},
      {"second Bundle refused", 0, 2, 0, false, 3000, {1, 2, 3}},
      {"refused after a later start", 3000, 2, 0, false, 6000, {4, 5, 6}},
      {"report 5 too large",
       0,
       0,
       5,
       false,
       4000,
       {1, 2, 3, 4, 6, 7, 8, 9, 10}},
      {"a copy at the end",
       0,
       0,
       0,
       true,
       10500,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      // A file that ends inside a report keeps that report's bytes for the
      // next send; damage that whole reports follow is passed over.
      {"ends inside a report",
       0,
       0,
       0,
       false,
       10000,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
       10000,
       true},
      {"ends inside a report after a later start",
       3000,
       0,
       0,
       false,
       10000,
       {4, 5, 6, 7, 8, 9, 10},
       10000,
       true},
      {"damage that whole reports follow",
       0,
       0,
       0,
       false,
       10500,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
       4950},
      {"ends inside a report, a Bundle refused before it",
       0,
       2,
       0,
       false,
       3000,
       {1, 2, 3},
       10000,
       true},
      // A state that an earlier send wrote inside report 4, which was not
      // whole then.
      {"a start inside report 4",
       3500,
       0,
       0,
       false,
       10500,
       {4, 5, 6, 7, 8, 9, 10}},
  };
  for (const Case& c : cases) {
    std::vector<ReadReport> reports = tenReports();
    if (c.tooLarge > 0) {
      ReadReport& large = reports[static_cast<std::size_t>(c.tooLarge - 1)];
      large.record.lastName = std::string(20000, 'x');
    }
    if (c.copyAtEnd) {
      ReadReport copy = reports[1];
      copy.number = 11;
      copy.place.offset = 10000;
      copy.end = 10900;
      reports.push_back(copy);
    }
    RefusingServer server;
    server.refuse = c.refuse;
    SplitCounts counts;
    ConfirmedPart confirmed(c.from, server);
    struct Counted : FormatNotices {
      void partlyWritten(const ReadReport&, const std::string&) override {
        ++named;
      }
      void warn(const ReadReport&, const std::string&) override {}
      int named = 0;
    } notices;
    // The Questionnaire and three reports of three entries fill a Bundle.
    const auto format =
        makeSplitFhirFormat({{10, 20000}, confirmed, counts, notices});
    SentFilter part(c.from, confirmed, *format);
    Damage damage;
    damage.from = c.damageAt;
    bool damaged = c.damageAt == 0;
    for (const ReadReport& report : reports) {
      if (!damaged && report.place.offset > c.damageAt) {
        part.damaged(damage);
        damaged = true;
      }
      part.add(report);
    }
    if (!damaged) part.damaged(damage);
    part.finish(ExportSummary{});
    EXPECT_EQ(confirmed.confirmedEnd(10500), c.end) << c.name;
    EXPECT_EQ(confirmed.endsInDamage(), c.endsInDamage) << c.name;
    EXPECT_EQ(server.sent, c.sent) << c.name;
    EXPECT_EQ(part.skipped(), c.from / 1000) << c.name;
    EXPECT_EQ(notices.named, c.tooLarge > 0 ? 1 : 0) << c.name;
  }
}

// Of the three reports before the start, the two that corrections from
// byte 100 on are about are sent again (one corrected, one voided), the
// other one is not; the corrections count as sent only once the server
// confirmed both, and the part after the start is confirmed as before.
TEST(SendState, ReportsBeforeTheStartGoAgainForANewCorrectionOnly) {
  struct ResendCase {
    const char* name;
    std::uint64_t refuse;
    std::vector<std::uint64_t> sent;
    bool confirmed;
    std::uint64_t end;
    // The corrected one is too large for any Bundle.
    bool tooLarge = false;
  };
  Correction fix, wrong;
  fix.kind = correctionKind("birth-date");
  fix.value = "02/05/1981";
  wrong.kind = correctionKind("void");
  wrong.reason = "another client's";
  for (const ResendCase& c : std::vector<ResendCase>{
           {"all confirmed", 0, {2, 3, 4, 5, 6, 7, 8, 9, 10}, true, 10500},
           {"the Bundle with them refused", 1, {}, false, 3000},
           {"a later Bundle refused", 2, {2, 3, 4}, true, 4000},
           {"the corrected one too large for any Bundle",
            0,
            {3, 4, 5, 6, 7, 8, 9, 10},
            false,
            10500,
            true}}) {
    std::vector<ReadReport> reports = tenReports();
    if (c.tooLarge) reports[1].record.lastName = std::string(20000, 'x');
    RefusingServer server;
    server.refuse = c.refuse;
    SplitCounts counts;
    ConfirmedPart confirmed(3000, server);
    const auto format =
        makeSplitFhirFormat({{10, 20000}, confirmed, counts, unheardNotices()});
    SentFilter part(3000, confirmed, *format);
    part.resendCorrectedFrom(100);
    Amendments old, fixed, voided;
    for (auto [amendments, at] : {std::pair{&old, 50}, std::pair{&fixed, 100},
                                  std::pair{&voided, 200}}) {
      amendments->named = true;
      amendments->newestLine = static_cast<std::uint64_t>(at);
    }
    old.by[static_cast<std::size_t>(CorrectedField::kBirthDate)] = &fix;
    fixed.by = old.by;
    voided.voided = &wrong;
    part.addCorrected(reports[0], old);
    part.addCorrected(reports[1], fixed);
    part.voided(reports[2], voided);
    for (std::size_t k = 3; k < reports.size(); ++k) part.add(reports[k]);
    part.finish(ExportSummary{});
    EXPECT_EQ(server.sent, c.sent) << c.name;
    EXPECT_EQ(part.skipped(), 1u) << c.name;
    EXPECT_EQ(part.resent(), 2u) << c.name;
    EXPECT_EQ(confirmed.resentConfirmed(), c.confirmed) << c.name;
    EXPECT_EQ(confirmed.confirmedEnd(10500), c.end) << c.name;
  }
}

TEST(SendState, TheStateFileHoldsOnlyWhatThisExporterWrites) {
  SendState state;
  state.server = "https://ehr.example/r4";
  state.sentBytes = 123456;
  state.sentDigest = sha256("abc");
  SendState back;
  std::string err;
  ASSERT_TRUE(parseState(stateText(state), &back, &err)) << err;
  EXPECT_EQ(back.server, state.server);
  EXPECT_EQ(back.sentBytes, 123456u);
  EXPECT_EQ(back.sentDigest, state.sentDigest);
  EXPECT_EQ(back.correctionsBytes, 0u);
  state.correctionsBytes = 77;
  state.correctionsDigest = sha256("def");
  ASSERT_TRUE(parseState(stateText(state), &back, &err)) << err;
  EXPECT_EQ(back.correctionsBytes, 77u);
  EXPECT_EQ(back.correctionsDigest, state.correctionsDigest);
  // An earlier version's state, without the corrections' lines, is one
  // that has seen none.
  const std::string good = stateText(state);
  const std::string earlier = good.substr(0, good.find("corrections-bytes "));
  ASSERT_TRUE(parseState(earlier, &back, &err)) << err;
  EXPECT_EQ(back.sentBytes, 123456u);
  EXPECT_EQ(back.correctionsBytes, 0u);
  std::string crlf;
  for (const char c : good)
    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_TRUE(parseState(crlf, &back, &err));
  for (const std::string& bad :
       {std::string(), good.substr(0, good.size() - 1), good + "more\n",
        "x" + good, stateText(state).replace(good.find("123456"), 6, "12a456"),
        stateText(state).replace(good.find("123456"), 6,
                                 "99999999999999999999"),
        stateText(state).replace(good.find("ba7816bf"), 8, "BA7816BF"),
        good.substr(0, good.rfind("corrections-sha256 ")),
        std::string(good).replace(good.find("77"), 2, "7x")}) {
    EXPECT_FALSE(parseState(bad, &back, &err)) << bad;
    EXPECT_EQ(err, "holds no state that this exporter wrote");
  }
}

// A file of the given bytes in the test's own folder.
std::string fileWith(const std::string& name, const std::string& bytes) {
  const std::string path = ::testing::TempDir() + name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// Where a send of the file would start, by the state, as the exporter
// reads it: through the open file, which then starts again.
SendStart startOf(const std::string& path, const std::string& server,
                  const std::string& statePath,
                  std::string_view corrections = std::string_view()) {
  std::string err;
  const std::unique_ptr<InputFile> file = InputFile::open(path, &err, [] {});
  EXPECT_TRUE(file) << err;
  SendStart start = startOfSend(*file, server, statePath, corrections);
  EXPECT_TRUE(start.error.empty()) << start.error;
  // Read again from the first byte.
  char first = 0;
  EXPECT_EQ(file->read(&first, 1), 1u);
  EXPECT_EQ(first, 'r');
  return start;
}

TEST(SendState, ALaterSendStartsAfterThePartOnlyWhileTheFileStartsWithIt) {
  const std::string server = "http://127.0.0.1:8080/fhir";
  const std::string sent = "report one\nreport two\n";
  const std::string statePath = ::testing::TempDir() + "send-state-test.state";
  std::remove(statePath.c_str());
  const std::string grown = fileWith("send-state-grown.txt", sent + "three\n");
  SendStart start = startOf(grown, server, statePath);
  EXPECT_EQ(start.from, 0u);
  EXPECT_NE(start.said.find("does not exist yet: sending the whole file"),
            std::string::npos)
      << start.said;

  SendState state{server, sent.size(), sha256(sent)};
  std::string err;
  ASSERT_TRUE(writeState(statePath, state, &err)) << err;
  start = startOf(grown, server, statePath);
  EXPECT_EQ(start.from, sent.size());
  EXPECT_NE(start.said.find("sending only the reports after them"),
            std::string::npos)
      << start.said;

  struct Changed {
    std::string bytes;
    std::string server;
    const char* said;
  };
  for (const Changed& c : std::vector<Changed>{
           {"report One\nreport two\nthree\n", server, "have changed"},
           {"report one\n", server, "have changed"},
           {"r", server, "have changed"},
           {sent, "https://other.example/fhir", "is for another server"}}) {
    const std::string path = fileWith("send-state-changed.txt", c.bytes);
    start = startOf(path, c.server, statePath);
    EXPECT_EQ(start.from, 0u) << c.bytes;
    EXPECT_NE(start.said.find(c.said), std::string::npos) << start.said;
    EXPECT_NE(start.said.find("sending the whole file"), std::string::npos);
  }
  fileWith("send-state-test.state", "not a state\n");
  start = startOf(grown, server, statePath);
  EXPECT_EQ(start.from, 0u);
  EXPECT_NE(start.said.find("holds no state that this exporter wrote: "
                            "sending the whole file"),
            std::string::npos)
      << start.said;
  // A state that cannot be opened says so before the system's reason.
  std::remove(statePath.c_str());
  std::filesystem::create_directory(statePath);
  start = startOf(grown, server, statePath);
  std::filesystem::remove(statePath);
  EXPECT_EQ(start.from, 0u);
  EXPECT_EQ(start.said.find(shownFileName(statePath) + " cannot be read: "), 0u)
      << start.said;
  EXPECT_NE(start.said.find(": sending the whole file"), std::string::npos);
}

// The corrections the server has are the state's part of the corrections
// file while the file starts with it, whole lines only; none for a state
// that names none, or for a file replaced or edited.
TEST(SendState, TheCorrectionsSeenAreThoseTheFileStillStartsWith) {
  const std::string server = "http://127.0.0.1:8080/fhir";
  const std::string sent = "report one\n";
  const std::string statePath =
      ::testing::TempDir() + "send-state-corrections.state";
  const std::string path = fileWith("send-state-corrections.txt", sent);
  const std::string first = "line one\n";
  SendState state{server, sent.size(), sha256(sent)};
  setCorrectionsPart(first + "line tw", &state);
  EXPECT_EQ(state.correctionsBytes, first.size());
  std::string err;
  ASSERT_TRUE(writeState(statePath, state, &err)) << err;
  struct SeenCase {
    std::string corrections;
    std::uint64_t seen;
    bool said;
  };
  for (const SeenCase& c :
       std::vector<SeenCase>{{first, first.size(), false},
                             {first + "line tw", first.size(), false},
                             {first + "line two\n", first.size(), true},
                             {"line One\nline two\n", 0, true},
                             {"line\n", 0, true},
                             {std::string(), 0, false}}) {
    const SendStart start = startOf(path, server, statePath, c.corrections);
    EXPECT_EQ(start.from, sent.size());
    EXPECT_EQ(start.correctionsSeen, c.seen) << c.corrections;
    EXPECT_EQ(start.said.find("a new correction") != std::string::npos, c.said)
        << start.said;
  }
  // An earlier version's state has seen none.
  state.correctionsBytes = 0;
  state.correctionsDigest = {};
  ASSERT_TRUE(writeState(statePath, state, &err)) << err;
  EXPECT_EQ(startOf(path, server, statePath, first).correctionsSeen, 0u);
  std::remove(statePath.c_str());
}

// The state is of the bytes that were read and sent, from the open file:
// a file rotated (moved away and made anew) or cut shorter while the send
// ran is not what the state describes, and is sent whole the next time.
TEST(SendState, TheStateIsOfTheBytesReadNotOfWhatTheFileHoldsAfterwards) {
  const std::string server = "http://127.0.0.1:8080/fhir";
  const std::string sent = "report one\nreport two\nreport three\n";
  for (const char* change : {"rotated", "truncated", "replaced by a longer"}) {
    const std::string path = fileWith("send-state-rotated.txt", sent);
    std::string err;
    const std::unique_ptr<InputFile> file = InputFile::open(path, &err, [] {});
    ASSERT_TRUE(file) << err;
    SendStart start;
    SentBytes bytes(*file, start);
    char block[7];
    std::string read;
    while (std::size_t got = bytes.read(block, sizeof block)) {
      read.append(block, got);
      // Mid-read, the file changes under its name.
      if (read.size() == 14) {
        if (std::string(change) == "rotated") {
          std::filesystem::rename(path, path + ".1");
          fileWith("send-state-rotated.txt", "new reports\n");
        } else if (std::string(change) == "truncated") {
          std::filesystem::resize_file(path, 0);
        } else {
          fileWith("send-state-rotated.txt", std::string(200, 'x'));
        }
      }
    }
    // What was read is confirmed up to the second report's end, or as far
    // as the reading got.
    const std::uint64_t end =
        std::min<std::uint64_t>(sent.find("report three"), read.size());
    bytes.confirm(11);
    const SendState state = bytes.stateAt(server, end);
    EXPECT_EQ(state.sentBytes, end) << change;
    EXPECT_EQ(state.sentDigest, sha256(read.substr(0, end))) << change;
    // The moved file is the one that was read to its end.
    if (std::string(change) == "rotated") {
      EXPECT_EQ(read, sent);
    }
    // The file under that name now is not what was sent: a send by this
    // state starts at its first byte.
    const std::string statePath = ::testing::TempDir() + "send-state-rot.state";
    ASSERT_TRUE(writeState(statePath, state, &err)) << err;
    const std::unique_ptr<InputFile> now = InputFile::open(path, &err, [] {});
    ASSERT_TRUE(now) << err;
    const SendStart next = startOfSend(*now, server, statePath);
    EXPECT_EQ(next.from, 0u) << change;
    std::remove((path + ".1").c_str());
  }
}

// Bytes past a point that no confirmed part can reach are not held: after a
// refused Bundle, or a report too large for any, the rest of a large file
// costs no memory.
TEST(SendState, BytesPastTheLimitAreNeitherHeldNorHashed) {
  const std::string text = "0123456789abcdefghij";
  const std::string path = fileWith("send-state-limit.txt", text);
  std::string err;
  const std::unique_ptr<InputFile> file = InputFile::open(path, &err, [] {});
  ASSERT_TRUE(file) << err;
  SendStart start;
  SentBytes bytes(*file, start);
  char block[4];
  ASSERT_EQ(bytes.read(block, 4), 4u);
  bytes.confirm(2);
  bytes.limit(6);
  while (bytes.read(block, 4) > 0) {
  }
  // Asked for more than the limit, the state stops at it.
  const SendState state = bytes.stateAt("https://ehr.example/r4", 20);
  EXPECT_EQ(state.sentBytes, 6u);
  EXPECT_EQ(state.sentDigest, sha256(text.substr(0, 6)));
}

// One send per state file: another send's lock on the lock file beside it
// is waited for within the deadline given, not the 30 seconds of a save's.
TEST(SendState, ASecondSendWaitsForTheStateWithinItsDeadline) {
  using std::chrono::milliseconds;
  using std::chrono::seconds;
  const TempFolder folder("send-state-lock");
  const std::string state = folder / "etohdsmv.send-state";
  struct Wait {
    const char* name;
    // When the other send lets go (0: never), and what the wait ends in.
    milliseconds letGoAt;
    bool taken;
    milliseconds waited;
  };
  for (const Wait& c :
       {Wait{"held throughout", milliseconds(0), false, seconds(5)},
        Wait{"let go after 2 s", milliseconds(2000), true,
             milliseconds(2000)}}) {
    auto other =
        std::make_unique<HeldLock>(stateLockPath(state), LockKind::kExclusive);
    ASSERT_TRUE(other->held()) << c.name;
    SteppedClock clock([&](SteppedClock::Duration passed) {
      if (c.letGoAt.count() > 0 && passed >= c.letGoAt) other->letGo();
    });
    const UsingClock using_(clock);
    int waits = 0;
    bool busy = false;
    std::string err;
    const std::unique_ptr<LockFile> lock = lockState(
        state, 5, [&] { ++waits; }, &busy, &err);
    EXPECT_EQ(lock != nullptr, c.taken) << c.name << ": " << err;
    EXPECT_EQ(busy, !c.taken) << c.name;
    EXPECT_EQ(waits, 1) << c.name;
    EXPECT_GE(clock.passed(), c.waited) << c.name;
    EXPECT_LT(clock.passed(), c.waited + milliseconds(200)) << c.name;
  }
  // With none held, it is taken at once, and bars another send's lock
  // until it goes.
  bool busy = true;
  std::string err;
  int waits = 0;
  std::unique_ptr<LockFile> lock = lockState(
      state, 5, [&] { ++waits; }, &busy, &err);
  ASSERT_TRUE(lock) << err;
  EXPECT_FALSE(busy);
  EXPECT_EQ(waits, 0);
  EXPECT_FALSE(HeldLock(stateLockPath(state), LockKind::kExclusive).held());
  lock.reset();
  EXPECT_TRUE(HeldLock(stateLockPath(state), LockKind::kExclusive).held());
}

}  // namespace
}  // namespace voruvezirud
