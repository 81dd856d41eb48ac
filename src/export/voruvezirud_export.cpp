// The exporter's entry: reads a report file back as data, and lists,
// checks, exports or sends its reports.
#include <exception>
#include <iostream>

#include "export/export_run.h"
#include "platform/console.h"
#include "platform/entry.h"
#include "platform/messages.h"
#include "platform/signals.h"

// Called by the platform's entry, with the arguments in UTF-8.
int voruvezirud::programMain(int argc, char** argv) {
  const bool closed = voruvezirud::standardOutputClosed();
  // The help's lines end in LF, as everywhere; text mode would add a CR.
  voruvezirud::useBinaryStandardOutput();
  // A reader that goes away, or a file-size limit, makes a failed write,
  // not a silent death; an end request removes a file half written.
  voruvezirud::setUpSignals();
  std::ios::sync_with_stdio(false);
  voruvezirud::MessageStream err;
  // The last guard: whatever escapes is one line and status 2, never an
  // abort that leaves a core file with the token in it; unwinding to here
  // removes any output file half written.
  try {
    return voruvezirud::runExport(argc, argv, closed, err);
  } catch (const std::exception& error) {
    err << voruvezirud::messageLine(voruvezirud::kExporterProgram,
                                    "the export failed",
                                    voruvezirud::shownFileName(error.what()))
        << std::flush;
  } catch (...) {
    err << voruvezirud::messageLine(voruvezirud::kExporterProgram, "",
                                    "the export failed")
        << std::flush;
  }
  return 2;
}
