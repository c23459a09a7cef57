// Installs the package archive named by its first argument into the current
// folder (install_package), held to the package index in the file named by
// its second, for tests that watch the calls it makes from outside the
// process. Exit code 0 when it was installed whole.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "package_index.h"
#include "package_install.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <archive> <index>\n", argv[0]);
    return 2;
  }
  std::ostringstream text;
  text << std::ifstream(argv[2], std::ios::binary).rdbuf();
  const launcher::PackageIndexParse index = launcher::parse_package_index(text.str());
  if (!index.ok()) {
    std::fprintf(stderr, "%s: malformed at line %zu\n", argv[2], index.bad_line);
    return 2;
  }
  return launcher::install_package(argv[1], index.index) ? 0 : 1;
}
