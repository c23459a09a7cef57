/*
 * Writes the package index of a distribution folder, either from an index in hand or from one read
 * out of the folder's archive. The second way describes the archive and checks its names before it
 * calls the first, so a refused archive leaves the index file untouched.
 */
#include "index_file.h"

#include <vector>

#include "archive_names.h"
#include "atomic_file.h"
#include "describe_zip.h"
#include "distribution_names.h"
#include "publish_error.h"

namespace publish {

namespace fs = std::filesystem;

void write_index_file(const fs::path& folder, const launcher::PackageIndex& index) {
  write_text_atomically(folder / launcher::kServerPackageIndex,
                        launcher::format_package_index(index));
}

void write_index_from_archive(const fs::path& folder) {
  const fs::path archive = folder / launcher::kServerPackageArchive;
  std::error_code error;
  if (!fs::is_regular_file(archive, error)) {
    throw PublishError("The distribution folder " + folder.string() + " has no file \"" +
                       launcher::kServerPackageArchive + "\"; publish into it first.");
  }
  const launcher::PackageIndex index = describe_zip(archive);
  std::vector<ArchiveName> names;
  // Pairs each name with a text that tells where it was found.
  for (const launcher::IndexEntry& entry : index.entries) {
    names.push_back({entry.name, "\"" + entry.name + "\" in " + archive.string()});
  }
  check_archive_names(names);
  write_index_file(folder, index);
}

}  // namespace publish
