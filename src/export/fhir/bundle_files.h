// The split FHIR Bundles written as numbered files into a folder,
// bundle-000001.json and on, in file order, for sending by other means.
#ifndef VORUVEZIRUD_EXPORT_FHIR_BUNDLE_FILES_H_
#define VORUVEZIRUD_EXPORT_FHIR_BUNDLE_FILES_H_

#include <cstdint>
#include <string>
#include <utility>

#include "export/fhir/fhir_bundles.h"
#include "platform/output_file.h"

namespace voruvezirud {

// The file name of Bundle number n (1 for the first).
std::string bundleFileName(std::uint64_t n);

class BundleFiles : public BundleSink {
 public:
  // The program names itself in the line that standard error gets when a
  // request to end the run removes a file half written.
  BundleFiles(std::string folder, std::string program)
      : folder_(std::move(folder)),
        program_(std::move(program)),
        batch_(folder_) {}

  // Makes the folder when it is missing (private, 0700). False with the
  // reason when it cannot, or when it already holds Bundles of an earlier
  // export, which a loop over its files would send again with these.
  bool prepare(std::string* err);

  // Writes the Bundle to a new file beside its name, not yet flushed.
  bool take(const Bundle& bundle) override;
  // Flushes all the files to the disk at once and renames them into place.
  bool finish() override;

  // The file (or the folder) that failed, and why, after take() or finish()
  // returned false.
  const std::string& failedPath() const { return failedPath_; }
  const std::string& error() const { return error_; }

 private:
  std::string folder_;
  std::string program_;
  std::string failedPath_;
  std::string error_;
  // The files written and not yet in place; the object's end without a
  // finish() removes them.
  OutputBatch batch_;
};

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_EXPORT_FHIR_BUNDLE_FILES_H_
