// The exporter's hold on its own crash: no core file and no dump, in a
// child, as the setting lasts for the rest of the process.
#include "platform/process.h"

#include <gtest/gtest.h>

#include <cstdlib>

#ifdef _WIN32
#include "platform/windows_api.h"
#else
#include <sys/resource.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#endif

namespace voruvezirud {
namespace {

// Whether the process would leave no core file or dump if it crashed now.
bool leavesNoDump() {
#ifdef _WIN32
  return (GetErrorMode() & SEM_NOGPFAULTERRORBOX) != 0;
#else
  struct rlimit limit {};
  const bool noCore = ::getrlimit(RLIMIT_CORE, &limit) == 0 &&
                      limit.rlim_cur == 0 && limit.rlim_max == 0;
#ifdef __linux__
  return noCore && ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0;
#else
  return noCore;
#endif
#endif
}

// Undoes what the test looks for, whatever the process inherited (Windows
// passes the error mode on to a child; a core file limit cannot be raised
// past its hard limit, so that part is looked for only afterwards).
void allowDumps() {
#ifdef _WIN32
  SetErrorMode(GetErrorMode() & ~SEM_NOGPFAULTERRORBOX);
#elif defined(__linux__)
  ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
#endif
}

TEST(ProcessDeathTest, DisableCoreFilesLeavesNoDump) {
  EXPECT_EXIT(
      {
        allowDumps();
        if (leavesNoDump()) std::exit(2);
        disableCoreFiles();
        std::exit(leavesNoDump() ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace voruvezirud
