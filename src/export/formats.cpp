#include "export/formats.h"

#include <algorithm>

#include "export/csv.h"
#include "export/export_run.h"
#include "export/fhir/fhir.h"
#include "export/html/html.h"
#include "export/table.h"
#include "platform/sha256.h"

namespace voruvezirud {
namespace {

// The rows of each destination, each with the maker and the run that the
// destination takes: no row can pair a run with the other kind of maker.
constexpr FormatEntry toStream(const char* name, StreamMaker make,
                               DigestFunction digest, bool datesPage = false) {
  return {name,     Destination::kStream, writeToStream, make, nullptr, digest,
          datesPage};
}
constexpr FormatEntry toFolder(const char* name, BundleMaker make,
                               DigestFunction digest) {
  return {name, Destination::kFolder, writeToFolder, nullptr, make, digest,
          false};
}
constexpr FormatEntry toServer(const char* name, BundleMaker make,
                               DigestFunction digest) {
  return {name, Destination::kServer, sendToServer, nullptr, make, digest,
          false};
}

// The default first.
constexpr FormatEntry kFormats[] = {
    toStream("table", makeTableFormat, nullptr),
    toStream("csv", makeCsvFormat, sha256),
    toStream("fhir", makeFhirFormat, sha256),
    toFolder("fhir", makeSplitFhirFormat, sha256),
    toServer("fhir", makeSplitFhirFormat, sha256),
    toStream("html", makeHtmlFormat, sha256, true),
};

}  // namespace

const FormatEntry* findFormat(const std::string& name,
                              Destination destination) {
  for (const FormatEntry& entry : kFormats) {
    if (name == entry.name && destination == entry.destination) return &entry;
  }
  return nullptr;
}

std::vector<std::string> formatNames() {
  std::vector<std::string> names;
  for (const FormatEntry& entry : kFormats) {
    if (std::find(names.begin(), names.end(), entry.name) == names.end()) {
      names.emplace_back(entry.name);
    }
  }
  return names;
}

}  // namespace voruvezirud
