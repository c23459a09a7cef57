// The package index of an archive, for tests that serve or install an
// archive of their own making (zip_maker.h).
//
// Contract: every function describes the archive as the publishing tool's
// describe_zip does (data descriptors accepted, names not judged, so a
// hostile archive gets the index of its hostile names) and throws what
// describe_zip throws when the archive cannot be described.
// write_package_index writes served_folder/kServerPackageIndex for
// served_folder/kServerPackageArchive; package_index_of gives the index of
// the archive file at `zip`; package_index_text gives the index's text for
// an archive held in memory.
#ifndef BRINDEL_TESTS_SUPPORT_PACKAGE_INDEX_FILE_H_
#define BRINDEL_TESTS_SUPPORT_PACKAGE_INDEX_FILE_H_

#include <filesystem>
#include <string>
#include <vector>

#include "package_index.h"

namespace test_support {

void write_package_index(const std::filesystem::path& served_folder);

launcher::PackageIndex package_index_of(const std::filesystem::path& zip);

std::string package_index_text(const std::string& zip_bytes);

// Whether the tests of a launcher that verifies nothing serve it the package
// index. The suites of such runs are run twice (tests/CMakeLists.txt): once
// as they are, and once against a distribution of only the package archive,
// its version files and the shareware archive, with
// BRINDEL_TEST_PLAIN_DISTRIBUTION set to 1; then this is false and the index
// answers 404. A test of what the index itself does skips itself then.
bool serves_index_to_keyless();

// The index of the archive `zip_bytes` with the patches that the publishing
// tool writes from the earlier archives `earlier` (most recent first,
// patch_writer.h), and the patch file's bytes (empty for none).
struct PatchedPackage {
  std::string index;
  std::string patches;
};
PatchedPackage patched_package(const std::string& zip_bytes,
                               const std::vector<std::string>& earlier);

}  // namespace test_support

#endif  // BRINDEL_TESTS_SUPPORT_PACKAGE_INDEX_FILE_H_
