// A word has no length limit beyond memory: a huge one must reach the report
// byte for byte, in time that grows linearly and with bounded memory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

constexpr std::size_t kMiB = 1024 * 1024;

struct Measured {
  double seconds;
  // User and system time: unlike the wall clock, it hardly depends on what
  // else the machine is doing.
  double cpuSeconds;
  std::size_t peakBytes;
};

// Bytes of every kind but whitespace, so the whole word is one read. They
// are made one at a time, the same every time, so that the word is written
// and checked without being held: a child forked from a process that holds
// it, or holds the memory it once took, counts that in its own peak memory.
class WordBytes {
 public:
  char next() {
    char c;
    do {
      state_ = state_ * 1103515245u + 12345u;
      c = static_cast<char>(state_ >> 16);
    } while (c == ' ' || (c >= '\t' && c <= '\r'));
    return c;
  }

 private:
  unsigned state_ = 12345;
};

void writeWord(std::ostream& out, std::size_t length) {
  WordBytes bytes;
  for (std::size_t k = 0; k < length; ++k) out.put(bytes.next());
}

// Reads the next bytes of the report and checks that they are the text.
void expectText(std::streambuf& report, const std::string& text) {
  std::string got;
  for (std::size_t k = 0; k < text.size(); ++k) {
    const int c = report.sbumpc();
    if (c == std::char_traits<char>::eof()) break;
    got += static_cast<char>(c);
  }
  EXPECT_EQ(got, text);
}

void expectWordInReport(std::streambuf& report, std::size_t length) {
  expectText(report, "FIRST NAME:  ");
  WordBytes bytes;
  for (std::size_t k = 0; k < length; ++k) {
    if (report.sbumpc() != static_cast<unsigned char>(bytes.next())) {
      ADD_FAILURE() << "the word differs from byte " << k << " on";
      return;
    }
  }
  expectText(report, "\t LAST NAME:  Berg\t");
}

// Runs the program on a word and checks that it reached the report.
Measured runWithFirstName(std::size_t length) {
  char dir_template[] = "/tmp/voruvezirud-huge.XXXXXX";
  const std::string dir = mkdtemp(dir_template);
  const std::string input = dir + "/input";
  {
    std::ofstream out(input, std::ios::binary);
    out << "13/12/2026\n";
    writeWord(out, length);
    out << "\nBerg\n02/05/1980\n";
    for (int k = 0; k < 11; ++k) out << "y\n";
    out << "\n";
  }
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    const int in = open(input.c_str(), O_RDONLY);
    const int null = open("/dev/null", O_WRONLY);
    dup2(in, 0);
    dup2(null, 1);
    if (chdir(dir.c_str()) != 0) _exit(126);
    execl(VORUVEZIRUD_PROGRAM, VORUVEZIRUD_PROGRAM,
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  const std::chrono::duration<double> elapsed =
      std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  {
    std::ifstream file(dir + "/etohdsmv.txt", std::ios::binary);
    expectWordInReport(*file.rdbuf(), length);
  }
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  Measured measured{elapsed.count(),
                    seconds(usage.ru_utime) + seconds(usage.ru_stime),
                    static_cast<std::size_t>(usage.ru_maxrss) * 1024};
  std::remove((dir + "/etohdsmv.txt").c_str());
  std::remove(input.c_str());
  rmdir(dir.c_str());
  return measured;
}

// Keeps the faster time, so that a busy moment of the machine does not
// count, and the larger peak, since every run must stay within the bound.
void keepBest(Measured& best, Measured next) {
  best.seconds = std::min(best.seconds, next.seconds);
  best.cpuSeconds = std::min(best.cpuSeconds, next.cpuSeconds);
  best.peakBytes = std::max(best.peakBytes, next.peakBytes);
}

TEST(HugeInput, WordOf64MiBInLinearTimeAndBoundedMemory) {
#ifdef VORUVEZIRUD_SANITIZED
  GTEST_SKIP() << "sanitizers change the program's time and memory";
#endif
  // The sizes take turns, so that a slow spell hits both alike.
  Measured at16 = runWithFirstName(16 * kMiB);
  Measured at64 = runWithFirstName(64 * kMiB);
  for (int trial = 1; trial < 3; ++trial) {
    keepBest(at16, runWithFirstName(16 * kMiB));
    keepBest(at64, runWithFirstName(64 * kMiB));
  }
  std::printf(
      "16 MiB: %.3f s (cpu %.3f s), peak %.1f MiB; "
      "64 MiB: %.3f s (cpu %.3f s), peak %.1f MiB\n",
      at16.seconds, at16.cpuSeconds, static_cast<double>(at16.peakBytes) / kMiB,
      at64.seconds, at64.cpuSeconds,
      static_cast<double>(at64.peakBytes) / kMiB);
  EXPECT_LE(at64.cpuSeconds, 5 * at16.cpuSeconds);
  // The whole process, as the benchmark measures it: the word is held about
  // once, not once more while it is read or while the report is written.
  EXPECT_LE(static_cast<double>(at16.peakBytes), 1.6 * 16 * kMiB);
  EXPECT_LE(static_cast<double>(at64.peakBytes), 1.6 * 64 * kMiB);
}

}  // namespace
