// The one registry of the formats: a row for each format and destination,
// with what makes the format, what it needs and the run that writes it.
// A new format is a row here and a unit of its own.
#ifndef VORUVEZIRUD_EXPORT_FORMATS_H_
#define VORUVEZIRUD_EXPORT_FORMATS_H_

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "export/base/format.h"
#include "export/fhir/fhir_bundles.h"
#include "report/report_reader.h"

namespace voruvezirud {

class InputFile;
class WordDecoder;
struct CorrectionsFile;
struct Options;

// Where a format's output goes: standard output or --output's file, the
// files of --output-dir, or the server of --send.
enum class Destination { kStream, kFolder, kServer };

struct FormatEntry;

// A destination's run: reads the report file into the entry's format and
// writes, or sends, what it makes; the exit status.
using FormatRun = int (*)(const Options& options, const FormatEntry& entry,
                          InputFile& input, const WordDecoder& decoder,
                          const std::string& fileName,
                          CorrectionsFile& corrections, std::ostream& err);

// What makes a format for a stream, or for Bundles (a folder's files or a
// server).
using StreamMaker = std::unique_ptr<ExportFormat> (*)(const StreamOutput&);
using BundleMaker = std::unique_ptr<ExportFormat> (*)(const BundleOutput&);

struct FormatEntry {
  // The name that --format takes.
  const char* name;
  Destination destination;
  FormatRun run;
  // What makes the format, by the destination; the other is null.
  StreamMaker toStream;
  BundleMaker toBundles;
  // Set for the formats that identify reports by their digest (the page
  // shows each report's key); the others do without, as hashing every byte
  // would cost them more than the rest of the run.
  DigestFunction digest;
  // The format counts from the page's date (--page-date, or the
  // environment's), which is then read and checked.
  bool datesPage;
};

// The registry's entry for the name and destination, or nullptr where that
// format writes to no such destination.
const FormatEntry* findFormat(const std::string& name, Destination destination);

// The names that --format takes, each once, the default first.
std::vector<std::string> formatNames();

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_EXPORT_FORMATS_H_
