// Drives the real program through a pseudo-terminal, as an interviewer at a
// console would: each prompt must be on screen before the program waits.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

class TerminalSession {
 public:
  TerminalSession() {
    char dir_template[] = "/tmp/voruvezirud-tty.XXXXXX";
    dir_ = mkdtemp(dir_template);
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(master_);
    unlockpt(master_);
    const std::string slave_name = ptsname(master_);
    child_ = fork();
    if (child_ == 0) {
      setsid();
      const int slave = open(slave_name.c_str(), O_RDWR);
      // Line editing as at a console, but no echo and no output
      // translation, so that what is read back is what the program wrote.
      termios mode{};
      tcgetattr(slave, &mode);
      mode.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHONL));
      mode.c_oflag &= static_cast<tcflag_t>(~OPOST);
      tcsetattr(slave, TCSANOW, &mode);
      dup2(slave, 0);
      dup2(slave, 1);
      dup2(slave, 2);
      if (chdir(dir_.c_str()) != 0) _exit(126);
      execl(VORUVEZIRUD_PROGRAM, VORUVEZIRUD_PROGRAM,
            static_cast<char*>(nullptr));
      _exit(127);
    }
  }

  ~TerminalSession() {
    if (!exited_) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    close(master_);
    std::remove((dir_ + "/etohdsmv.txt").c_str());
    rmdir(dir_.c_str());
  }

  // Reads until the screen ends with the text, or the time is up.
  bool waitFor(const std::string& tail, int ms = 5000) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (!endsWith(tail)) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - Clock::now());
      if (left.count() <= 0 || !readSome(static_cast<int>(left.count()))) {
        return endsWith(tail);
      }
    }
    return true;
  }

  // True when nothing more is written for a while and the program is still
  // running: it is waiting for input.
  bool isWaiting(int ms = 300) {
    const std::size_t before = screen_.size();
    readSome(ms);
    return screen_.size() == before && !hasExited(0);
  }

  void type(const std::string& keys) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()),
              static_cast<ssize_t>(keys.size()));
  }

  // Waits up to the time given for the program to end.
  bool hasExited(int ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    do {
      if (!exited_ && waitpid(child_, &status_, WNOHANG) == child_) {
        exited_ = true;
      }
      if (exited_) return true;
      readSome(20);
    } while (Clock::now() < deadline);
    return false;
  }

  int exitStatus() const {
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }
  const std::string& screen() const { return screen_; }

 private:
  bool endsWith(const std::string& tail) const {
    return screen_.size() >= tail.size() &&
           screen_.compare(screen_.size() - tail.size(), tail.size(), tail) ==
               0;
  }

  bool readSome(int ms) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0 || !(p.revents & POLLIN)) return false;
    char buffer[4096];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;
    screen_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  std::string dir_;
  int master_ = -1;
  pid_t child_ = -1;
  bool exited_ = false;
  int status_ = 0;
  std::string screen_;
};

struct Step {
  const char* screenEnd;  // how the screen ends while the program waits
  const char* keys;       // what the interviewer then types
};

// How the screen ends at each of the fifteen questions of a run.
const std::vector<Step> kInterview = {
    {" \n Please enter TODAYS DATE  DD/MM/YYYY \n", "13/12/2026\n"},
    {"please enter client FIRST NAME \n", "Anna\n"},
    {"please enter client LAST NAME \n", "Berg\n"},
    {"\n Please enter the clients Date Of Birth DD/MM/YYYY \n", "02/05/1980\n"},
    {"     was intended. \n", "y\n"},
    {"     control alcohol use.\n ", "n\n"},
    {"     use alcohol, or recover from its effects. \n", "y\n"},
    {"Craving, or a strong desire or urge to use alcohol. \n", "n\n"},
    {"     obligations at work, school, or home. \n", "n\n"},
    {"     or interpersonal problems caused or exacerbated by the effects of "
     "alcohol.\n",
     "y\n"},
    {"     or reduced because of alcohol use. \n", "n\n"},
    {"in which it is physically hazardous. \n", "n\n"},
    {"     caused or exacerbated by alcohol. \n", "n\n"},
    {"        withdrawal symptoms.\n\n", "y\n"},
    {"        is taken to relieve or avoid withdrawal symptoms.\n\n", nullptr},
};

const char kClosingPrompt[] = "\n\n\nPlease press ENTER twice to exit...\n\n";

// Answers everything up to the last criterion, checking that the program
// waits at every prompt.
void answerUpToLastCriterion(TerminalSession& session) {
  for (const Step& step : kInterview) {
    ASSERT_TRUE(session.waitFor(step.screenEnd))
        << "expected the screen to end with: " << step.screenEnd
        << "\nscreen so far:\n"
        << session.screen();
    ASSERT_TRUE(session.isWaiting()) << "not waiting at: " << step.screenEnd;
    if (step.keys != nullptr) session.type(step.keys);
  }
}

TEST(Terminal, WaitsAtEveryPromptAndForOneMoreEnterAtTheEnd) {
  TerminalSession session;
  answerUpToLastCriterion(session);
  session.type("n\n");
  ASSERT_TRUE(session.waitFor(kClosingPrompt)) << session.screen();
  EXPECT_NE(session.screen().find("Moderate Severity\n"), std::string::npos);
  EXPECT_TRUE(session.isWaiting()) << "ended before the closing ENTER";
  session.type("\n");
  ASSERT_TRUE(session.hasExited(5000));
  EXPECT_EQ(session.exitStatus(), 0);
}

TEST(Terminal, TwoTrailingSpacesAfterTheLastAnswerEndTheRunWithoutWaiting) {
  TerminalSession session;
  answerUpToLastCriterion(session);
  session.type("n  \n");
  ASSERT_TRUE(session.waitFor(kClosingPrompt)) << session.screen();
  ASSERT_TRUE(session.hasExited(5000));
  EXPECT_EQ(session.exitStatus(), 0);
}

TEST(Terminal, BlankLinesAtAPromptKeepTheProgramWaiting) {
  TerminalSession session;
  ASSERT_TRUE(session.waitFor(kInterview[0].screenEnd));
  session.type("\n\n  \n");
  EXPECT_TRUE(session.isWaiting());
  EXPECT_TRUE(session.waitFor(kInterview[0].screenEnd, 0))
      << "blank lines wrote something:\n"
      << session.screen();
  session.type("13/12/2026\n");
  EXPECT_TRUE(session.waitFor(kInterview[1].screenEnd));
  EXPECT_TRUE(session.isWaiting());
}

}  // namespace
