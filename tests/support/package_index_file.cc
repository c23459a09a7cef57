#include "package_index_file.h"

#include <cstdlib>
#include <fstream>

#include "describe_zip.h"
#include "distribution_names.h"
#include "index_file.h"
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
  std::ofstream(zip, std::ios::binary) << zip_bytes;
  return launcher::format_package_index(package_index_of(zip));
}

bool serves_index_to_keyless() {
  const char* plain = std::getenv("BRINDEL_TEST_PLAIN_DISTRIBUTION");
  return plain == nullptr || std::string(plain) != "1";
}

}  // namespace test_support
