// The package index of a served folder, for tests that serve an archive of
// their own making (zip_maker.h).
//
// Contract: write_package_index writes served_folder/kServerPackageIndex
// with the index that the publishing tool's describe_zip reads from
// served_folder/kServerPackageArchive (data descriptors accepted, names not
// judged, so a hostile archive gets the index of its hostile names). It
// throws what describe_zip throws when the archive cannot be described.
#ifndef BRINDEL_TESTS_SUPPORT_PACKAGE_INDEX_FILE_H_
#define BRINDEL_TESTS_SUPPORT_PACKAGE_INDEX_FILE_H_

#include <filesystem>

namespace test_support {

void write_package_index(const std::filesystem::path& served_folder);

}  // namespace test_support

#endif  // BRINDEL_TESTS_SUPPORT_PACKAGE_INDEX_FILE_H_
