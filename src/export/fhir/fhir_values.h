// What the FHIR R4 export's values are made of: the identifier systems, the
// Questionnaire's canonical name, and the rules for FHIR strings and search
// values, which are worth checking on their own.
#ifndef VORUVEZIRUD_EXPORT_FHIR_FHIR_VALUES_H_
#define VORUVEZIRUD_EXPORT_FHIR_FHIR_VALUES_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace voruvezirud {

// The identifier systems. Each value is a SHA-256 digest in 64 lower-case hex
// digits: of the client's identity as typed (Patient), and of the report's
// bytes with its line ends taken as LF (QuestionnaireResponse, and the
// Observation of its score), so that a copy with CR LF line ends is the same.
inline constexpr char kFhirClientSystem[] = "urn:voruvezirud:client-sha256";
inline constexpr char kFhirReportSystem[] = "urn:voruvezirud:report-sha256";
inline constexpr char kFhirScoreSystem[] =
    "urn:voruvezirud:report-score-sha256";

// The Questionnaire that every QuestionnaireResponse answers. The version
// changes whenever its items do.
inline constexpr char kFhirQuestionnaireUrl[] =
    "urn:voruvezirud:questionnaire:alcohol-use-disorder-criteria";
inline constexpr char kFhirQuestionnaireVersion[] = "1.0";

// A FHIR string holds at most this many bytes (1 MB).
inline constexpr std::size_t kFhirStringLimit = std::size_t{1024} * 1024;

// Why FHIR cannot carry the text as a string (it holds nothing but
// whitespace, is not UTF-8, or more than 1 MB), or nullptr when it can. An
// empty text is no string at all and is left out without remark.
const char* fhirStringFault(std::string_view text);

// A search value with FHIR's escapes: '\', ',', '$' and '|' each preceded by
// '\', so that the server takes them as themselves.
std::string searchEscaped(std::string_view value);

// Percent-encodes a search parameter's value for a URL query: every byte but
// the unreserved ones of RFC 3986 and ':' and '/'.
std::string queryEncoded(std::string_view value);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_EXPORT_FHIR_FHIR_VALUES_H_
