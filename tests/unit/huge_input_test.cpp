// A word has no length limit beyond memory: a huge one must reach the report
// byte for byte, at a cost that grows linearly and with bounded memory. Both
// are shown by figures that do not depend on the machine's load or on what
// other tests did before: the reader's work is counted (the bytes it pulls
// from the input, the bytes it allocates and holds at once), and the
// program's peak memory is its own, read while it ends. The time of huge
// runs, and its growth, is for bench/huge_words.sh.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <sstream>
#include <streambuf>
#include <string>

#include "questionnaire/read_word.h"

namespace {

constexpr std::size_t kMiB = std::size_t{1024} * 1024;

// What the allocator handed out while counting was on: every byte asked for,
// the most held at once, and how many blocks.
struct Allocations {
  std::atomic<bool> on{false};
  std::atomic<std::size_t> total{0};
  std::atomic<std::size_t> held{0};
  std::atomic<std::size_t> peak{0};
  std::atomic<std::size_t> blocks{0};
};
Allocations allocations;

// Each block carries its size in front, so that its release is counted too.
constexpr std::size_t kHeader = alignof(std::max_align_t);

void* countedAlloc(std::size_t size) noexcept {
  char* block = static_cast<char*>(std::malloc(size + kHeader));
  if (block == nullptr) return nullptr;
  *reinterpret_cast<std::size_t*>(block) = size;
  if (allocations.on) {
    allocations.total += size;
    allocations.blocks += 1;
    const std::size_t held = allocations.held += size;
    std::size_t peak = allocations.peak;
    while (held > peak && !allocations.peak.compare_exchange_weak(peak, held)) {
    }
  }
  return block + kHeader;
}

void countedFree(void* pointer) noexcept {
  if (pointer == nullptr) return;
  char* block = static_cast<char*>(pointer) - kHeader;
  const std::size_t size = *reinterpret_cast<std::size_t*>(block);
  // Only what was counted is taken off: blocks from before stay uncounted.
  if (allocations.on && allocations.held >= size) allocations.held -= size;
  std::free(block);
}

void* countedNew(std::size_t size) {
  void* pointer = countedAlloc(size);
  if (pointer == nullptr) throw std::bad_alloc();
  return pointer;
}

}  // namespace

// The whole binary's allocator, counting only while a test asks it to.
void* operator new(std::size_t size) { return countedNew(size); }
void* operator new[](std::size_t size) { return countedNew(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return countedAlloc(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return countedAlloc(size);
}
void operator delete(void* pointer) noexcept { countedFree(pointer); }
void operator delete[](void* pointer) noexcept { countedFree(pointer); }
void operator delete(void* pointer, std::size_t) noexcept {
  countedFree(pointer);
}
void operator delete[](void* pointer, std::size_t) noexcept {
  countedFree(pointer);
}
void operator delete(void* pointer, const std::nothrow_t&) noexcept {
  countedFree(pointer);
}
void operator delete[](void* pointer, const std::nothrow_t&) noexcept {
  countedFree(pointer);
}

namespace {

// Bytes of every kind but whitespace, so the whole word is one read. They
// are made one at a time, the same every time, so that the word is written
// and checked without being held.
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

// An input of one word of the given length and a line end, made as it is
// read, 64 KiB at a time, counting the bytes it hands out.
class WordSource : public std::streambuf {
 public:
  explicit WordSource(std::size_t length) : left_(length) {}
  std::size_t served() const { return served_; }

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    std::size_t size = 0;
    while (size < sizeof(chunk_) && left_ > 0) {
      chunk_[size++] = bytes_.next();
      --left_;
    }
    if (size < sizeof(chunk_) && !ended_) {
      chunk_[size++] = '\n';
      ended_ = true;
    }
    if (size == 0) return traits_type::eof();
    served_ += size;
    setg(chunk_, chunk_, chunk_ + size);
    return traits_type::to_int_type(chunk_[0]);
  }

 private:
  WordBytes bytes_;
  std::size_t left_;
  bool ended_ = false;
  std::size_t served_ = 0;
  char chunk_[64 * 1024];
};

// The reader's figures for one word.
struct ReadCount {
  std::size_t served;
  std::size_t allocated;
  std::size_t peak;
  std::size_t blocks;
};

// Reads a word of the length with readWord, counting, and checks it.
ReadCount readCounted(std::size_t length) {
  WordSource source(length);
  std::istream in(&source);
  std::string word;
  allocations.held = 0;
  allocations.peak = 0;
  allocations.total = 0;
  allocations.blocks = 0;
  allocations.on = true;
  voruvezirud::readWord(in, word);
  allocations.on = false;
  const ReadCount count{source.served(), allocations.total, allocations.peak,
                        allocations.blocks};
  EXPECT_TRUE(in.good());
  EXPECT_EQ(word.size(), length);
  WordBytes bytes;
  for (std::size_t k = 0; k < word.size(); ++k) {
    if (word[k] != bytes.next()) {
      ADD_FAILURE() << "the word differs from byte " << k << " on";
      break;
    }
  }
  return count;
}

TEST(HugeInput, AWordIsReadOnceAndCopiedALinearNumberOfTimes) {
  // Lengths just over a power of two, where a buffer that doubles would
  // have doubled last and hold three times the word while it copies.
  for (const std::size_t length : {2 * kMiB + 4321, 8 * kMiB + 4321}) {
    SCOPED_TRACE(length);
    const ReadCount count = readCounted(length);
    // Every byte pulled from the input once: the line end after the word
    // is the only one more.
    EXPECT_EQ(count.served, length + 1);
    const std::size_t pieces = length / voruvezirud::kWordPieceBytes + 1;
    // The first piece grows as `in >> word` grows it, by doubling.
    const std::size_t slack =
        2 * voruvezirud::kWordPieceBytes + std::size_t{64} * 1024;
    // The pieces and the word joined once: twice the word in all (a buffer
    // that doubles asks for four times; one that grows by a piece, for
    // half the word times the number of pieces).
    EXPECT_LE(count.allocated, 2 * length + slack) << count.blocks;
    // At most the pieces and the joined word at once, never a third copy.
    EXPECT_LE(count.peak, 2 * length + slack);
    // One block per piece, the word and the list of pieces: not one per
    // byte or per growth.
    EXPECT_LE(count.blocks, 2 * pieces + 32);
  }
}

// Writes the questionnaire's input with a first name of the given length,
// made and written a block at a time.
std::string writeInput(const std::string& dir, std::size_t length) {
  const std::string input = dir + "/input";
  std::ofstream out(input, std::ios::binary);
  out << "13/12/2026\n";
  WordBytes bytes;
  std::string block;
  for (std::size_t done = 0; done < length; done += block.size()) {
    block.resize(std::min<std::size_t>(length - done, std::size_t{64} * 1024));
    for (char& c : block) c = bytes.next();
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
  out << "\nBerg\n02/05/1980\n";
  for (int k = 0; k < 11; ++k) out << "y\n";
  out << "\n";
  return input;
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
  std::string block;
  for (std::size_t done = 0; done < length; done += block.size()) {
    block.resize(std::min<std::size_t>(length - done, std::size_t{64} * 1024));
    const auto got =
        report.sgetn(block.data(), static_cast<std::streamsize>(block.size()));
    for (std::size_t k = 0; k < block.size(); ++k) {
      if (static_cast<std::streamsize>(k) >= got || block[k] != bytes.next()) {
        ADD_FAILURE() << "the word differs from byte " << done + k << " on";
        return;
      }
    }
  }
  expectText(report, "\t LAST NAME:  Berg\t");
}

// The peak resident memory of the process's own memory map (VmHWM), which,
// unlike the peak that wait4 reports, owes nothing to the parent from which
// the process was forked. 0 when it cannot be read.
std::size_t ownPeakBytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) {
      return static_cast<std::size_t>(std::atoll(line.c_str() + 6)) * 1024;
    }
  }
  return 0;
}

// Runs the program on the input in the folder, stopping it as it exits to
// read its own peak memory; false with the reason when it did not run to
// its end with status 0.
bool runMeasured(const std::string& dir, const std::string& input,
                 std::size_t* peak, std::string* why) {
  const pid_t child = fork();
  if (child == 0) {
    const int in = open(input.c_str(), O_RDONLY);
    const int null = open("/dev/null", O_WRONLY);
    dup2(in, 0);
    dup2(null, 1);
    if (chdir(dir.c_str()) != 0) _exit(126);
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    execl(VORUVEZIRUD_PROGRAM, VORUVEZIRUD_PROGRAM,
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  // The stop at exec, then one as the program exits, its memory still
  // there.
  waitpid(child, &status, 0);
  if (!WIFSTOPPED(status)) {
    *why = "the program did not start traced";
    return false;
  }
  ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACEEXIT);
  ptrace(PTRACE_CONT, child, nullptr, nullptr);
  for (;;) {
    waitpid(child, &status, 0);
    if (!WIFSTOPPED(status)) break;
    int signal = 0;
    if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
      *peak = ownPeakBytes(child);
    } else {
      signal = WSTOPSIG(status);
    }
    ptrace(PTRACE_CONT, child, nullptr, signal);
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    *why = "the program ended with status " + std::to_string(status);
    return false;
  }
  return true;
}

// A word of 16 MiB shows a second copy of the word as plainly as a larger
// one would; e2e.huge_word takes one of 64 MiB through the program, and
// bench/huge_words.sh measures both sizes.
TEST(HugeInput, AWordOf16MiBReachesTheReportWithinBoundedMemory) {
#ifdef VORUVEZIRUD_SANITIZED
  GTEST_SKIP() << "the sanitizers change the program's memory";
#endif
  const std::size_t length = 16 * kMiB;
  char dir_template[] = "/tmp/voruvezirud-huge.XXXXXX";
  const std::string dir = mkdtemp(dir_template);
  const std::string input = writeInput(dir, length);
  std::size_t peak = 0;
  std::string why;
  EXPECT_TRUE(runMeasured(dir, input, &peak, &why)) << why;
  {
    std::ifstream file(dir + "/etohdsmv.txt", std::ios::binary);
    expectWordInReport(*file.rdbuf(), length);
  }
  std::remove((dir + "/etohdsmv.txt").c_str());
  std::remove(input.c_str());
  rmdir(dir.c_str());
  // The whole process: the word is held about once, not once more while
  // it is read or while the report is written.
  std::printf("%zu MiB word: peak %.1f MiB\n", length / kMiB,
              static_cast<double>(peak) / kMiB);
  EXPECT_GT(peak, length);
  EXPECT_LE(static_cast<double>(peak), 1.6 * static_cast<double>(length));
}

}  // namespace
