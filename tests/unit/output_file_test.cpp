// An output file as its writers use it (the exporter's --output, a split
// into several files): what stands at the name before a commit, after one,
// and after an output given up.
#include "platform/output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "temp_folder.h"

#ifdef _WIN32
#include "platform/system_error.h"
#include "platform/windows_api.h"
#endif

namespace voruvezirud {
namespace {

namespace fs = std::filesystem;

class OutputFileTest : public ::testing::Test {
 protected:
  std::string path(const char* name) const { return (folder_ / name).string(); }

  // The names in the folder, sorted.
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      found.push_back(entry.path().filename().string());
    }
    std::sort(found.begin(), found.end());
    return found;
  }

  static std::string contents(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  static void write(const std::string& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
  }

  TempFolder temp_{"output-file"};
  const fs::path& folder_ = temp_.path();
};

TEST_F(OutputFileTest, NameKeepsItsFileUntilTheCommit) {
  write(path("out.csv"), "earlier\n");
  std::string err;
  auto output = OutputFile::create(path("out.csv"), "stopped\n", &err);
  ASSERT_TRUE(output) << err;
  output->stream() << "new export\n";
  output->stream().flush();
  EXPECT_EQ(contents(path("out.csv")), "earlier\n");
  EXPECT_EQ(names().size(), 2u) << "the new file beside the name";
  ASSERT_TRUE(output->commit(&err)) << err;
  EXPECT_EQ(contents(path("out.csv")), "new export\n");
  EXPECT_EQ(names(), std::vector<std::string>{"out.csv"});
}

TEST_F(OutputFileTest, GivenUpOutputLeavesTheNameAsItWas) {
  write(path("kept.csv"), "earlier\n");
  std::string err;
  {
    auto ended = OutputFile::create(path("kept.csv"), "stopped\n", &err);
    ASSERT_TRUE(ended) << err;
    ended->stream() << std::string(std::size_t{200} * 1024, 'x');
  }
  auto discarded = OutputFile::create(path("new.csv"), "stopped\n", &err);
  ASSERT_TRUE(discarded) << err;
  discarded->stream() << "never seen\n";
  discarded->discard();
  EXPECT_EQ(contents(path("kept.csv")), "earlier\n");
  EXPECT_EQ(names(), std::vector<std::string>{"kept.csv"});
}

// Several outputs open at once, as a split into numbered files may keep
// them, each land at their own name.
TEST_F(OutputFileTest, OutputsOpenAtOnceLandApart) {
  std::string err;
  std::vector<std::unique_ptr<OutputFile>> outputs;
  for (const char* name : {"a.json", "b.json", "c.json"}) {
    outputs.push_back(OutputFile::create(path(name), "stopped\n", &err));
    ASSERT_TRUE(outputs.back()) << err;
    outputs.back()->stream() << name;
  }
  for (auto& output : outputs) ASSERT_TRUE(output->commit(&err)) << err;
  EXPECT_EQ(contents(path("b.json")), "b.json");
  EXPECT_EQ(names(), (std::vector<std::string>{"a.json", "b.json", "c.json"}));
#ifndef _WIN32
  // Windows files have no mode bits; their folder's rights apply.
  struct stat info {};
  ASSERT_EQ(stat(path("a.json").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
#endif
}

TEST_F(OutputFileTest, FolderThatIsMissingIsNamedWithTheReason) {
  std::string err;
  EXPECT_FALSE(OutputFile::create(path("missing/out.csv"), "stopped\n", &err));
#ifdef _WIN32
  EXPECT_EQ(err, systemErrorText(ERROR_PATH_NOT_FOUND));
#else
  EXPECT_EQ(err, "No such file or directory");
#endif
}

}  // namespace
}  // namespace voruvezirud
