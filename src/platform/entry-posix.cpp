// The entry on POSIX, where the arguments are the bytes as given.
#include "platform/entry.h"

int main(int argc, char** argv) { return voruvezirud::programMain(argc, argv); }
