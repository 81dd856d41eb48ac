// The correct command lines that the page suggests for a record to check:
// ready to copy, the same on Linux and Windows, with the keys filled in and
// placeholders for what only the clinician knows.
#ifndef VORUVEZIRUD_EXPORT_HTML_MEND_LINES_H_
#define VORUVEZIRUD_EXPORT_HTML_MEND_LINES_H_

#include <string>
#include <string_view>

#include "export/base/format.h"
#include "export/html/page_writer.h"

namespace voruvezirud {

// Whether a file's name reads as itself between double quotes in cmd.exe
// and in a POSIX shell alike, and shows on the page as itself: UTF-8 with
// no control character, direction control, noncharacter or long run of
// combining marks; none of " $ ` % ! (which either shell expands or ends
// the quotes at); no backslash before another or at its end (which a POSIX
// shell or Windows' argument rules read otherwise); and no - at its start,
// which an option would take for an option.
bool quotesAlike(std::string_view name);

// One suggested line: its kind, its target and its value, which is another
// target (with the option that goes with it), or the date placeholder when
// `date` is set, or none.
struct MendLine {
  const char* kind;
  std::string target;
  std::string value;
  bool date = false;
};

// Writes the line as one <code>: the program as voruvezirud-export, the
// kind, target and value, the placeholders for --by and --reason in <var>,
// and the report file (and the corrections file, where the page's was
// given) as the exporter was given it, quoted, or a placeholder where
// quotesAlike() does not hold or the reports came from standard input.
void writeMendLine(Page& page, const PageSettings& settings,
                   const MendLine& line);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_EXPORT_HTML_MEND_LINES_H_
