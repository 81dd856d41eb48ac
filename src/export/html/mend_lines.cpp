#include "export/html/mend_lines.h"

#include <cstring>

#include "export/base/corrections.h"
#include "export/html/match.h"
#include "platform/direction.h"
#include "platform/messages.h"
#include "platform/text.h"

namespace voruvezirud {
namespace {

// The most combining marks in a row that the page shows as typed.
constexpr std::size_t kMarksShown = 4;

// The name with only the five characters of markup escaped: what the page
// shows of a name that it needs to name nothing in.
std::string markupEscaped(std::string_view name) {
  std::string out;
  for (const char c : name) appendEscaped(out, c);
  return out;
}

// Whether the character at name[at] is one that either shell, or Windows'
// rules for a program's arguments, reads otherwise in double quotes.
bool shellSpecialAt(std::string_view name, std::size_t at) {
  const char c = name[at];
  if (c != '\0' && std::strchr("\"$`%!", c) != nullptr) return true;
  return c == '\\' && (at + 1 == name.size() || name[at + 1] == '\\');
}

// Whether the name holds a run of more combining marks than the page shows.
bool longMarkRun(std::string_view name) {
  std::size_t run = 0;
  for (std::size_t at = 0; at < name.size();) {
    std::size_t length = 0;
    const char32_t code = decodeUtf8At(name, at, length, Utf8Mode::kStrict);
    run = combiningClass(code) != 0 ? run + 1 : 0;
    if (run > kMarksShown) return true;
    at += length > 0 ? length : 1;
  }
  return false;
}

// A file's option, its name quoted, or the placeholder in <var>.
void writeFileOption(Page& page, Literal option, const std::string& name) {
  page << " " << option << " \"";
  if (name != "-" && quotesAlike(name)) {
    page.escaped(name);
  } else {
    page << "<var>" << kFilePlaceholder << "</var>";
  }
  page << "\"";
}

}  // namespace

bool quotesAlike(std::string_view name) {
  if (name.empty() || name[0] == '-' || !isValidUtf8(name)) return false;
  std::string shown;
  appendHtmlText(shown, name);
  if (shown != markupEscaped(name) || longMarkRun(name)) return false;
  for (std::size_t at = 0; at < name.size(); ++at) {
    if (shellSpecialAt(name, at) ||
        directionControlAt(name, at) != DirectionControl::kNone) {
      return false;
    }
  }
  return true;
}

void writeMendLine(Page& page, const PageSettings& settings,
                   const MendLine& line) {
  page << "<code class=\"mend-line\">" << kExporterProgram << " correct ";
  page.text(line.kind) << " ";
  page.text(line.target);
  if (line.date) {
    page << " <var>" << kDatePlaceholder << "</var>";
  } else if (!line.value.empty()) {
    page << " ";
    page.text(line.value);
  }
  page << " --by \"<var>" << kPersonPlaceholder << "</var>\" --reason \"<var>"
       << kReasonPlaceholder << "</var>\"";
  writeFileOption(page, "--report-file", settings.reportFile);
  if (!settings.correctionsFile.empty()) {
    writeFileOption(page, "--corrections", settings.correctionsFile);
  }
  page << "</code>";
}

}  // namespace voruvezirud
