// Installs the package archive named by its first argument into the current
// folder (install_package), held to the package index in the file named by
// its second (or, given "-", by its own directory alone: install_unindexed),
// for tests that watch the calls it makes from outside the process. Exit
// code 0 when it was installed whole.
#include <cstdio>
#include <cstring>

#include "index_file.h"
#include "package_install.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <archive> <index>|-\n", argv[0]);
    return 2;
  }
  if (std::strcmp(argv[2], "-") == 0)
    return launcher::install_unindexed(argv[1]) ? 0 : 1;
  const launcher::PackageIndexParse index = launcher::read_package_index_file(argv[2]);
  if (!index.ok()) {
    std::fprintf(stderr, "%s: malformed at line %zu\n", argv[2], index.bad_line);
    return 2;
  }
  return launcher::install_package(argv[1], index.index) ? 0 : 1;
}
