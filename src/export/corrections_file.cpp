#include "export/corrections_file.h"

#include <memory>

#include "platform/file_lock.h"
#include "platform/input_file.h"
#include "platform/private_files.h"
#include "platform/sha256.h"
#include "report/report_reader.h"

namespace voruvezirud {

std::string correctionsPath(const std::string& reportFile,
                            const std::string& given) {
  // "-" is a file of that name: corrections never come from standard input.
  if (given == "-") return "./-";
  if (!given.empty()) return given;
  return reportFile == "-" ? std::string() : reportFile + kCorrectionsSuffix;
}

bool sameFile(const std::string& a, const std::string& b) {
  FileIdentity first;
  FileIdentity second;
  return !a.empty() && !b.empty() && identityAt(a, first) &&
         identityAt(b, second) && first == second;
}

namespace {

// Notes each report's record for the merge lines.
class RecordNotes : public ReportSink {
 public:
  explicit RecordNotes(Corrections& corrections) : corrections_(corrections) {}
  void report(const ReadReport& report) override {
    corrections_.noteRecord(report);
  }
  void damage(const Damage&) override {}

 private:
  Corrections& corrections_;
};

}  // namespace

bool resolveMerges(InputFile& input, bool standardInput,
                   const WordDecoder& decoder, Corrections* corrections,
                   std::string* err) {
  if (!corrections->mergesRecords() || standardInput) {
    corrections->resolveMerges(!standardInput);
    return true;
  }
  RecordNotes notes(*corrections);
  readReports(input, decoder, notes, sha256);
  if (!input.error().empty()) {
    *err = input.error();
    return false;
  }
  if (!input.rewind(err)) return false;
  corrections->resolveMerges(true);
  return true;
}

bool loadCorrections(const std::string& path, bool given,
                     Corrections* corrections, std::string* bytes,
                     std::string* err, const std::function<void()>& onWait) {
  if (path.empty() || (!given && nothingAt(path))) return true;
  if (const char* special = specialFileKind(path)) {
    *err = special;
    return false;
  }
  // Read up to the length it has under the lock that a correction's save
  // takes, so that a line being added is wholly read or not at all.
  const std::unique_ptr<InputFile> input = InputFile::open(path, err, onWait);
  if (!input) return false;
  if (input->length() > kMaxCorrectionsBytes) {
    *err = "is larger than 16 MiB, the most a corrections file may be";
    return false;
  }
  // Anyone could write a correction into it, and so into every record.
  if (othersMayWrite(path)) {
    *err = "may be written by others than its owner and group";
    return false;
  }
  std::string text(static_cast<std::size_t>(input->length()), '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    const std::size_t read = input->read(&text[got], text.size() - got);
    if (read == 0) break;
    got += read;
  }
  if (!input->error().empty()) {
    *err = input->error();
    return false;
  }
  text.resize(got);
  corrections->read(text);
  if (bytes != nullptr) *bytes = std::move(text);
  return true;
}

}  // namespace voruvezirud
