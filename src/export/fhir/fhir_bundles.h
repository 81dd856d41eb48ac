// The FHIR export split into transaction Bundles that a server takes: none
// with more than a given number of entries or bytes, and each one standing
// alone, so that it lands its reports whole when sent by itself, in any order.
#ifndef VORUVEZIRUD_EXPORT_FHIR_FHIR_BUNDLES_H_
#define VORUVEZIRUD_EXPORT_FHIR_FHIR_BUNDLES_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "export/base/format.h"

namespace voruvezirud {

// The most entries and bytes a Bundle may have. The defaults suit the
// common servers: 100 entries is the smallest batch limit among them, and
// 1,000,000 bytes stays under the 1 MiB body limit that others start with.
struct BundleLimits {
  std::size_t entries = 100;
  std::size_t bytes = 1000000;
};

// The most reports that the messages name one by one, about a screenful;
// more are counted, with the first and last named.
constexpr std::size_t kNamedReports = 20;

// A Bundle needs room for the Questionnaire and one report's three entries.
constexpr std::size_t kMinBundleEntries = 4;

// A report in a Bundle, as the messages name it.
struct BundledReport {
  std::uint64_t number = 0;
  std::uint64_t line = 0;
  std::uint64_t offset = 0;
};

// One whole transaction Bundle.
struct Bundle {
  // 1 for the first Bundle of the file.
  std::uint64_t number = 0;
  std::string text;
  std::size_t entries = 0;
  std::vector<BundledReport> reports;
  // For each entry, whether an earlier Bundle of this export held it too
  // (the Questionnaire, a client's Patient): a server that finds it then
  // found what this export made, not what it had before.
  std::vector<bool> repeated;
};

// Where the Bundles go, one at a time, in file order.
class BundleSink {
 public:
  virtual ~BundleSink() = default;
  // Takes the Bundle; false when it could not, which stops the export: no
  // Bundle is made after it.
  virtual bool take(const Bundle& bundle) = 0;
  // Called once after the last Bundle was taken; false when what it took
  // cannot be completed, which stops the export as a refused Bundle does.
  virtual bool finish() { return true; }
  // Told of a report whose own entries exceed the byte limit, which no
  // Bundle will hold (the notices name it too).
  virtual void tooLarge(const ReadReport& /*report*/) {}
};

// What the splitting did, for the run's status.
struct SplitCounts {
  std::uint64_t bundles = 0;
  // Reports that went into a Bundle that the sink took.
  std::uint64_t reports = 0;
  // Reports whose own entries exceed the byte limit: named, never cut.
  std::uint64_t tooLarge = 0;
  // The sink refused a Bundle.
  bool stopped = false;
  // The reports met after it, none of which went into a Bundle: how many,
  // the first kNamedReports of them and the last.
  std::uint64_t afterStop = 0;
  std::vector<BundledReport> namedAfterStop;
  BundledReport lastAfterStop;
};

// What a format that writes Bundles is made with: their limits, where they
// go and their counts, and whom it tells of what it writes in part or
// doubts.
struct BundleOutput {
  BundleLimits limits;
  BundleSink& sink;
  SplitCounts& counts;
  FormatNotices& notices;
};

// The FHIR format that hands its Bundles to the sink. A report that is too
// large for any Bundle is written in part, as the notices and the sink are
// told.
std::unique_ptr<ExportFormat> makeSplitFhirFormat(const BundleOutput& output);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_EXPORT_FHIR_FHIR_BUNDLES_H_
