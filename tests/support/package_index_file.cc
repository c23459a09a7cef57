/*
 * Describes test archives with the publishing tool's own functions, and adds patches from earlier
 * archives when asked. Archives held in memory are first written into a temporary folder, as
 * describe_zip() is given a path. An environment variable decides whether keyless runs are served
 * an index.
 */
#include "package_index_file.h"

#include <cstdlib>
#include <fstream>

#include "describe_zip.h"
#include "distribution_names.h"
#include "file_content.h"
#include "index_file.h"
#include "patch_writer.h"
#include "temp_dir.h"

namespace test_support {

void write_package_index(const std::filesystem::path& served_folder) {
  publish::write_index_file(served_folder,
                            publish::describe_zip(served_folder / launcher::kServerPackageArchive));
}

launcher::PackageIndex package_index_of(const std::filesystem::path& zip) {
  return publish::describe_zip(zip);
}

std::string package_index_text(const std::string& zip_bytes) {
  const TempDir folder;
  const std::filesystem::path zip = folder.path() / "package.zip";
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the file is read.
  std::ofstream(zip, std::ios::binary) << zip_bytes;
  return launcher::format_package_index(package_index_of(zip));
}

bool serves_index_to_keyless() {
  const char* plain = std::getenv("BRINDEL_TEST_PLAIN_DISTRIBUTION");
  // Only the exact value 1 turns the index off; unset or 0 leaves it on.
  return plain == nullptr || std::string(plain) != "1";
}

PatchedPackage patched_package(const std::string& zip_bytes,
                               const std::vector<std::string>& earlier) {
  namespace fs = std::filesystem;
  const TempDir folder;
  const fs::path zip = folder.path() / "package.zip";
  std::ofstream(zip, std::ios::binary) << zip_bytes;
  std::vector<publish::EarlierPublication> publications;
  for (std::size_t i = 0; i < earlier.size(); ++i) {
    const fs::path old = folder.path() / ("earlier" + std::to_string(i) + ".zip");
    std::ofstream(old, std::ios::binary) << earlier[i];
    publications.push_back({old, publish::describe_zip(old)});
  }
  launcher::PackageIndex index = publish::describe_zip(zip);
  const fs::path patch_file = folder.path() / launcher::kServerPackagePatches;
  // Set before the index is formatted below, or its text would lack the patches.
  index.patches = publish::write_patch_file(patch_file, zip, index, publications);
  return {launcher::format_package_index(index), file_content(patch_file).value_or("")};
}

}  // namespace test_support
