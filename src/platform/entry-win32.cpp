// The entry on Windows: the C runtime's own split of the command line, in
// UTF-16, each argument turned into UTF-8.
#include <string>
#include <vector>

#include "platform/entry.h"
#include "platform/utf16.h"

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  arguments.reserve(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i)
    arguments.push_back(voruvezirud::utf8FromWide(argv[i]));
  std::vector<char*> pointers;
  for (std::string& argument : arguments) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  return voruvezirud::programMain(argc, pointers.data());
}
