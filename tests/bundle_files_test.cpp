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
  BundleFiles files(folder, "voruvezirud-export: ");
  std::string reason;
  ASSERT_TRUE(files.prepare(reason)) << reason;
  ASSERT_TRUE(fs::is_directory(folder));
#ifndef _WIN32
  // Windows folders have no mode bits.
  struct stat status {};
  ASSERT_EQ(::stat(folder.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);
#endif
  EXPECT_TRUE(BundleFiles(folder, "").prepare(reason)) << "empty: taken again";
}

TEST(BundleFiles, RefusesAFolderWithAnEarlierExportOrNoParent) {
  TempFolder temp("bundle-files");
  std::ofstream(temp / "bundle-000001.json") << "{}";
  std::string reason;
  EXPECT_FALSE(BundleFiles(temp.path().string(), "").prepare(reason));
  EXPECT_EQ(reason,
            "already holds the Bundles of an earlier export "
            "(bundle-000001.json ...): remove them, or name another folder");
  // The C library's words on both platforms: the folder is made with it.
  EXPECT_FALSE(BundleFiles(temp / "missing/bundles", "").prepare(reason));
  EXPECT_EQ(reason, "No such file or directory");
}

TEST(BundleFiles, WritesEachBundleWholeUnderItsNumber) {
  TempFolder temp("bundle-files");
  // A folder named with its separator at the end gets no second one.
  for (const std::string end : {"", "/"}) {
    SCOPED_TRACE("folder ending in '" + end + "'");
    const fs::path folder =
        temp.path() / ("bundles" + std::to_string(end.size()));
    BundleFiles files(folder.string() + end, "voruvezirud-export: ");
    std::string reason;
    ASSERT_TRUE(files.prepare(reason)) << reason;
    ASSERT_TRUE(files.take(bundle(1, "{\"entry\":[1]}\n")));
    ASSERT_TRUE(files.take(bundle(2, std::string(300000, 'x'))));
    EXPECT_EQ(names(folder), (std::vector<std::string>{"bundle-000001.json",
                                                       "bundle-000002.json"}));
    EXPECT_EQ(contents(folder / "bundle-000001.json"), "{\"entry\":[1]}\n");
    EXPECT_EQ(contents(folder / "bundle-000002.json"),
              std::string(300000, 'x'));
  }
}

TEST(BundleFiles, NamesTheFileItCouldNotWrite) {
  TempFolder temp("bundle-files");
  const std::string folder = temp / "bundles";
  BundleFiles files(folder, "voruvezirud-export: ");
  std::string reason;
  ASSERT_TRUE(files.prepare(reason)) << reason;
  fs::remove(folder);
  EXPECT_FALSE(files.take(bundle(1, "{}")));
  EXPECT_EQ(files.failedPath(), folder + "/bundle-000001.json");
#ifdef _WIN32
  EXPECT_EQ(files.reason(), systemErrorText(ERROR_PATH_NOT_FOUND));
#else
  EXPECT_EQ(files.reason(), "No such file or directory");
#endif
  EXPECT_FALSE(fs::exists(folder));
}

}  // namespace
}  // namespace voruvezirud
