#include "export/corrections_file.h"

#include "platform/private_files.h"

namespace voruvezirud {

std::string correctionsPath(const std::string& reportFile,
                            const std::string& given) {
  if (!given.empty()) return given;
  return reportFile == "-" ? std::string() : reportFile + kCorrectionsSuffix;
}

bool loadCorrections(const std::string& path, bool given,
                     Corrections* corrections, std::string* bytes,
                     std::string* err) {
  if (path.empty() || (!given && nothingAt(path))) return true;
  if (const char* special = specialFileKind(path)) {
    *err = special;
    return false;
  }
  std::string text;
  if (!readRegularFile(path, kMaxCorrectionsBytes, &text, err)) return false;
  if (text.size() > kMaxCorrectionsBytes) {
    *err = "is larger than 16 MiB, the most a corrections file may be";
    return false;
  }
  // Anyone could write a correction into it, and so into every record.
  if (othersMayWrite(path)) {
    *err = "may be written by others than its owner and group";
    return false;
  }
  corrections->read(text);
  if (bytes != nullptr) *bytes = std::move(text);
  return true;
}

}  // namespace voruvezirud
