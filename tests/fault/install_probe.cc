// Installs the package archive named by its one argument into the current
// folder (install_package), for tests that watch the calls it makes from
// outside the process. Exit code 0 when it was installed whole.
#include <cstdio>

#include "package_install.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <archive>\n", argv[0]);
    return 2;
  }
  return launcher::install_package(argv[1]) ? 0 : 1;
}
