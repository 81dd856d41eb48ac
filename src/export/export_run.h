// One run of the exporter, from its command line to its exit status.
#ifndef VORUVEZIRUD_EXPORT_EXPORT_RUN_H_
#define VORUVEZIRUD_EXPORT_EXPORT_RUN_H_

#include <ostream>
#include <string>

#include "export/formats.h"

namespace voruvezirud {

// Parses the command line, reads the report file and writes, sends or
// lists it; the exit status. standardOutputClosed: the program was started
// without one.
int runExport(int argc, char** argv, bool standardOutputClosed,
              std::ostream& err);

// The runs of the registry's destinations, each with the entry's format:
// to standard output or --output's file, written whole or not at all; as
// files into --output-dir; sent to --send's server.
int writeToStream(const Options& options, const FormatEntry& entry,
                  InputFile& input, const WordDecoder& decoder,
                  const std::string& fileName, CorrectionsFile& corrections,
                  std::ostream& err);
int writeToFolder(const Options& options, const FormatEntry& entry,
                  InputFile& input, const WordDecoder& decoder,
                  const std::string& fileName, CorrectionsFile& corrections,
                  std::ostream& err);
int sendToServer(const Options& options, const FormatEntry& entry,
                 InputFile& input, const WordDecoder& decoder,
                 const std::string& fileName, CorrectionsFile& corrections,
                 std::ostream& err);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_EXPORT_EXPORT_RUN_H_
