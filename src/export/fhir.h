// The FHIR R4 export: one transaction Bundle with a Patient, a
// QuestionnaireResponse and an Observation per report. makeFhirFormat() is
// declared with the other formats in format.h; this header holds the pieces
// of it that are worth checking on their own.
#ifndef VORUVEZIRUD_EXPORT_FHIR_H_
#define VORUVEZIRUD_EXPORT_FHIR_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace voruvezirud {

// The identifier system of the QuestionnaireResponses: its values are the
// reports' digests as 16 lower-case hex digits.
inline constexpr char kFhirDigestSystem[] = "urn:voruvezirud:report-digest";

// A DD/MM/YYYY date that is a real calendar date (years 0001 to 9999) as
// FHIR's YYYY-MM-DD; nothing for any other text, which is never guessed at.
std::optional<std::string> fhirDate(std::string_view typed);

// Criterion k's text (0 for criterion 1) as a plain sentence: its report form
// without the number, the answer label and the layout's tabs and spaces, with
// a line break before each of its lettered parts.
const std::string& criterionText(std::size_t k);

// Percent-encodes a search parameter's value for a URL query: every byte but
// the unreserved ones of RFC 3986 and ':' and '/'.
std::string queryEncoded(std::string_view value);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_EXPORT_FHIR_H_
