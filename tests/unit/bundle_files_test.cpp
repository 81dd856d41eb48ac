// --output-dir's files: their names, the folder made for them or refused,
// and each Bundle written whole.
#include "export/fhir/bundle_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "temp_folder.h"

#ifdef _WIN32
#include "platform/system_error.h"
#include "platform/windows_api.h"
#else
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#endif

namespace voruvezirud {
namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::string> names(const fs::path& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    found.push_back(entry.path().filename().string());
  }
  std::sort(found.begin(), found.end());
  return found;
}

Bundle bundle(std::uint64_t number, std::string text) {
  Bundle made;
  made.number = number;
  made.text = std::move(text);
  return made;
}

TEST(BundleFiles, NamesSortInFileOrder) {
  EXPECT_EQ(bundleFileName(1), "bundle-000001.json");
  EXPECT_EQ(bundleFileName(42), "bundle-000042.json");
  EXPECT_EQ(bundleFileName(999999), "bundle-999999.json");
  // Past six digits the name grows rather than wraps.
  EXPECT_EQ(bundleFileName(1000000), "bundle-1000000.json");
}

TEST(BundleFiles, MakesAMissingFolderPrivate) {
  TempFolder temp("bundle-files");
  const std::string folder = temp / "bundles";
  BundleFiles files(folder, "voruvezirud-export");
  std::string err;
  ASSERT_TRUE(files.prepare(&err)) << err;
  ASSERT_TRUE(fs::is_directory(folder));
#ifndef _WIN32
  // Windows folders have no mode bits.
  struct stat status {};
  ASSERT_EQ(::stat(folder.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);
#endif
  EXPECT_TRUE(BundleFiles(folder, "").prepare(&err)) << "empty: taken again";
}

TEST(BundleFiles, RefusesAFolderWithAnEarlierExportOrNoParent) {
  TempFolder temp("bundle-files");
  std::ofstream(temp / "bundle-000001.json") << "{}";
  std::string err;
  EXPECT_FALSE(BundleFiles(temp.path().string(), "").prepare(&err));
  EXPECT_EQ(err,
            "already holds the Bundles of an earlier export "
            "(bundle-000001.json ...): remove them, or name another folder");
  // The C library's words on both platforms: the folder is made with it.
  EXPECT_FALSE(BundleFiles(temp / "missing/bundles", "").prepare(&err));
  EXPECT_EQ(err, "No such file or directory");
}

// Whether any name in the folder is a Bundle's: the curl loop's
// bundle-*.json, which a new file's bundle-*.json.XXXXXX is not.
bool holdsABundle(const fs::path& folder) {
  for (const std::string& name : names(folder)) {
    if (name.size() > 5 && name.compare(name.size() - 5, 5, ".json") == 0) {
      return true;
    }
  }
  return false;
}

TEST(BundleFiles, WritesEachBundleWholeUnderItsNumberAtTheEnd) {
  TempFolder temp("bundle-files");
  // A folder named with its separator at the end gets no second one.
  for (const std::string end : {"", "/"}) {
    SCOPED_TRACE("folder ending in '" + end + "'");
    const fs::path folder =
        temp.path() / ("bundles" + std::to_string(end.size()));
    BundleFiles files(folder.string() + end, "voruvezirud-export");
    std::string err;
    ASSERT_TRUE(files.prepare(&err)) << err;
    ASSERT_TRUE(files.take(bundle(1, "{\"entry\":[1]}\n")));
    ASSERT_TRUE(files.take(bundle(2, std::string(300000, 'x'))));
    // No name before all are on the disk.
    EXPECT_EQ(names(folder).size(), 2u);
    EXPECT_FALSE(holdsABundle(folder));
    ASSERT_TRUE(files.finish()) << files.error();
    EXPECT_EQ(names(folder), (std::vector<std::string>{"bundle-000001.json",
                                                       "bundle-000002.json"}));
    EXPECT_EQ(contents(folder / "bundle-000001.json"), "{\"entry\":[1]}\n");
    EXPECT_EQ(contents(folder / "bundle-000002.json"),
              std::string(300000, 'x'));
#ifndef _WIN32
    struct stat status {};
    ASSERT_EQ(::stat((folder / "bundle-000002.json").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
#endif
  }
}

// A rename that fails (a folder at the name) keeps the Bundles before it,
// whole, and leaves no new file of the rest.
TEST(BundleFiles, FailedRenameKeepsTheFilesBeforeItAndNoNewFile) {
  TempFolder temp("bundle-files");
  const fs::path folder = temp.path() / "bundles";
  BundleFiles files(folder.string(), "");
  std::string err;
  ASSERT_TRUE(files.prepare(&err)) << err;
  for (std::uint64_t n = 1; n <= 3; ++n) {
    ASSERT_TRUE(files.take(bundle(n, "{}"))) << files.error();
  }
  fs::create_directories(folder / "bundle-000002.json" / "in");
  EXPECT_FALSE(files.finish());
  EXPECT_EQ(files.failedPath(), folder.string() + "/bundle-000002.json");
  EXPECT_FALSE(files.error().empty());
  EXPECT_EQ(names(folder), (std::vector<std::string>{"bundle-000001.json",
                                                     "bundle-000002.json"}));
  EXPECT_EQ(contents(folder / "bundle-000001.json"), "{}");
}

#ifndef _WIN32
// POSIX refuses a new file for a name that is a folder at once; Windows
// writes beside it and fails only at the rename, as above.
TEST(BundleFiles, FailureBeforeTheRenamesLeavesNoFile) {
  TempFolder temp("bundle-files");
  const fs::path folder = temp.path() / "bundles";
  BundleFiles files(folder.string(), "");
  std::string err;
  ASSERT_TRUE(files.prepare(&err)) << err;
  fs::create_directory(folder / "bundle-000003.json");
  ASSERT_TRUE(files.take(bundle(1, "{}")));
  ASSERT_TRUE(files.take(bundle(2, "{}")));
  EXPECT_FALSE(files.take(bundle(3, "{}")));
  EXPECT_EQ(files.error(), "Is a directory");
  EXPECT_EQ(names(folder), std::vector<std::string>{"bundle-000003.json"});
}

// An end request mid-export removes every file written so far, more than
// the removal table first holds, with one line for them all, and the run
// ends as the signal would have.
TEST(BundleFilesDeathTest, EndRequestRemovesEveryFileNotYetInPlace) {
  TempFolder temp("bundle-files");
  const fs::path folder = temp.path() / "bundles";
  EXPECT_EXIT(
      {
        BundleFiles files(folder.string(), "voruvezirud-export");
        std::string err;
        if (!files.prepare(&err)) std::exit(1);
        for (std::uint64_t n = 1; n <= 40; ++n) {
          if (!files.take(bundle(n, "{}"))) std::exit(1);
        }
        std::raise(SIGTERM);
      },
      ::testing::KilledBySignal(SIGTERM),
      "voruvezirud-export: [^\n]*bundles: no Bundle file written: the "
      "export was stopped\n");
  EXPECT_EQ(names(folder), std::vector<std::string>{});
}
#endif

TEST(BundleFiles, NamesTheFileItCouldNotWrite) {
  TempFolder temp("bundle-files");
  const std::string folder = temp / "bundles";
  BundleFiles files(folder, "voruvezirud-export");
  std::string err;
  ASSERT_TRUE(files.prepare(&err)) << err;
  fs::remove(folder);
  EXPECT_FALSE(files.take(bundle(1, "{}")));
  EXPECT_EQ(files.failedPath(), folder + "/bundle-000001.json");
#ifdef _WIN32
  EXPECT_EQ(files.error(), systemErrorText(ERROR_PATH_NOT_FOUND));
#else
  EXPECT_EQ(files.error(), "No such file or directory");
#endif
  EXPECT_FALSE(fs::exists(folder));
}

}  // namespace
}  // namespace voruvezirud
