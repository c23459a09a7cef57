/*
 * Makes a uniquely named folder with mkdtemp and removes it with its content.
 */
#include "temp_dir.h"

#include <stdlib.h>

#include <stdexcept>
#include <string>
#include <system_error>

namespace test_support {

namespace {

constexpr const char* kNamePattern = "brindel-test-XXXXXX";

}  // namespace

TempDir::TempDir() {
  std::string name = (std::filesystem::temp_directory_path() / kNamePattern).string();
  // mkdtemp replaces the X's in place, so it needs a writable buffer.
  if (mkdtemp(name.data()) == nullptr)
    throw std::runtime_error("cannot make a temporary folder like " + name);
  path_ = std::filesystem::canonical(name);
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace test_support
