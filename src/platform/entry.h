// The programs' entry: main on POSIX; on Windows wmain (MinGW's -municode),
// whose UTF-16 arguments are turned into UTF-8 here, once, so that a
// program sees the same UTF-8 arguments on both systems. The ANSI command
// line would give them in the ANSI code page, which lacks most of the
// world's letters: a folder named in Polish or Greek would be no path.
#ifndef VORUVEZIRUD_PLATFORM_ENTRY_H_
#define VORUVEZIRUD_PLATFORM_ENTRY_H_

namespace voruvezirud {

// Each program's own main, with its arguments in UTF-8 (argv[argc] is null);
// defined by the program, called by the entry.
int programMain(int argc, char** argv);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_PLATFORM_ENTRY_H_
