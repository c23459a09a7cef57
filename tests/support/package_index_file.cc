#include "package_index_file.h"

#include "describe_zip.h"
#include "distribution_names.h"
#include "index_file.h"

namespace test_support {

void write_package_index(const std::filesystem::path& served_folder) {
  publish::write_index_file(served_folder,
                            publish::describe_zip(served_folder / launcher::kServerPackageArchive));
}

}  // namespace test_support
