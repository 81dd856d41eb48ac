// A folder of its own for one test, removed with everything in it at the
// end: made with the standard library alone, as mkdtemp is not on Windows.
#ifndef VORUVEZIRUD_TESTS_TEMP_FOLDER_H_
#define VORUVEZIRUD_TESTS_TEMP_FOLDER_H_

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace voruvezirud {

class TempFolder {
 public:
  // A new folder under the system's temporary one, named prefix.NNNN.
  explicit TempFolder(const std::string& prefix) {
    std::mt19937_64 pick(static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count()));
    for (;;) {
      path_ = std::filesystem::temp_directory_path() /
              (prefix + "." + std::to_string(pick() % 1000000000));
      // create_directory is false for a name that is taken: pick again.
      if (std::filesystem::create_directory(path_)) return;
    }
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The path of a name inside it, as the units under test take it.
  std::string operator/(const std::string& name) const {
    return (path_ / name).string();
  }

 private:
  std::filesystem::path path_;
};

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_TESTS_TEMP_FOLDER_H_
