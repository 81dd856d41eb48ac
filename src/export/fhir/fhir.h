// The FHIR export of a whole file as one Bundle, written as the reports
// come.
#ifndef VORUVEZIRUD_EXPORT_FHIR_FHIR_H_
#define VORUVEZIRUD_EXPORT_FHIR_FHIR_H_

#include <memory>

#include "export/base/format.h"

namespace voruvezirud {

std::unique_ptr<ExportFormat> makeFhirFormat(const StreamOutput& output);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_EXPORT_FHIR_FHIR_H_
