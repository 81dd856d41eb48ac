#include "export/export_sink.h"

namespace voruvezirud {

int readStatus(const ExportSummary& summary) {
  return summary.damaged > 0 || summary.inconsistent > 0 || summary.partial > 0
             ? 1
             : 0;
}

}  // namespace voruvezirud
