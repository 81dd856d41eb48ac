#include "export/fhir/bundle_files.h"

#include <cstdio>
#include <string>

#include "platform/messages.h"
#include "platform/output_file.h"
#include "platform/private_files.h"

namespace voruvezirud {
namespace {

std::string joined(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  const char last = folder.back();
  return last == '/' || last == '\\' ? folder + name : folder + "/" + name;
}

// Whether the name is one that the curl loop's bundle-*.json takes.
bool isBundleFileName(const std::string& name) {
  constexpr char kStart[] = "bundle-";
  constexpr char kEnd[] = ".json";
  return name.size() >= sizeof kStart - 1 + sizeof kEnd - 1 &&
         name.compare(0, sizeof kStart - 1, kStart) == 0 &&
         name.compare(name.size() - (sizeof kEnd - 1), sizeof kEnd - 1, kEnd) ==
             0;
}

}  // namespace

std::string bundleFileName(std::uint64_t n) {
  char name[32];
  std::snprintf(name, sizeof name, "bundle-%06llu.json",
                static_cast<unsigned long long>(n));
  return name;
}

bool BundleFiles::prepare(std::string* err) {
  if (nothingAt(folder_) && !makePrivateFolder(folder_, err)) return false;
  // Any Bundle file at all, not just the first: a loop over bundle-*.json
  // would send the stale ones after the new.
  std::string name;
  if (!findInFolder(folder_, isBundleFileName, &name, err)) return false;
  if (name.empty()) return true;
  *err = "already holds the Bundles of an earlier export (" +
         shownFileName(name) + " ...): remove them, or name another folder";
  return false;
}

// Each file lands whole or not at all, private, through the exporter's one
// way of writing output files; all land together at finish(), with one
// flush to the disk for all, which costs far less than one each.
bool BundleFiles::take(const Bundle& bundle) {
  const std::string path = joined(folder_, bundleFileName(bundle.number));
  // An end request removes every file of the batch: one line for them all.
  const std::string notice =
      batch_.pending() != 0
          ? std::string()
          : asStandardErrorText(
                messageLine(program_, shownFileName(folder_),
                            "no Bundle file written: the export was stopped"));
  if (batch_.add(path, bundle.text, notice, &error_)) return true;
  failedPath_ = path;
  // None lands when one fails: a folder with some of the Bundles would
  // look like a whole export.
  batch_.discard();
  return false;
}

bool BundleFiles::finish() { return batch_.commit(&failedPath_, &error_); }

}  // namespace voruvezirud
