// One run of the exporter, from its command line to its exit status.
#ifndef VORUVEZIRUD_EXPORT_EXPORT_RUN_H_
#define VORUVEZIRUD_EXPORT_EXPORT_RUN_H_

#include <ostream>

namespace voruvezirud {

// Parses the command line, reads the report file and writes, sends or
// lists it; the exit status. standardOutputClosed: the program was started
// without one.
int runExport(int argc, char** argv, bool standardOutputClosed,
              std::ostream& err);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_EXPORT_EXPORT_RUN_H_
