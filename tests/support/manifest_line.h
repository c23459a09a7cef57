// The manifest line that lists some bytes, for tests that hold a download or
// a distribution to one.
//
// Contract: manifest_line() returns the line naming `name` with the size and
// the hash of `bytes`, as the publishing tool would list a file holding them.
#ifndef BRINDEL_TESTS_SUPPORT_MANIFEST_LINE_H_
#define BRINDEL_TESTS_SUPPORT_MANIFEST_LINE_H_

#include <string>

#include "manifest.h"

namespace test_support {

launcher::ManifestFile manifest_line(const std::string& name, const std::string& bytes);

}  // namespace test_support

#endif  // BRINDEL_TESTS_SUPPORT_MANIFEST_LINE_H_
