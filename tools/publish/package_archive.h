// The package archive: the package folder's content under "Halvory/", with
// "id1/" added when missing and "Version.txt" last, and its index.
//
// Contract: check_package_names throws PublishError for the first entry
// whose name as the archive stores it the package index refuses
// (archive_names.h), naming its source path and why, and writes nothing.
// write_package_archive writes the archive atomically (atomic_file.h) with
// ZipWriter, its entries compressed as `compression` says (with Zstandard,
// the files of up to kZstdAheadMaxBytes on every processor at once, through
// ZstdAhead; the larger ones each on every processor in turn), and, before it takes the target's
// name, holds what was written to the writer's index (index_check.h); it returns that index.
// `before_check`, when given, is handed the written file just before that check: a seam through
// which the check can be seen catching an archive that differs from what its writer says it wrote.
// On any failure the target stays as it was.
#ifndef BRINDEL_TOOLS_PUBLISH_PACKAGE_ARCHIVE_H_
#define BRINDEL_TOOLS_PUBLISH_PACKAGE_ARCHIVE_H_

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "compression.h"
#include "package_folder.h"
#include "package_index.h"

namespace publish {

void check_package_names(const std::vector<PackageEntry>& entries);

launcher::PackageIndex write_package_archive(
    const std::filesystem::path& target, const std::vector<PackageEntry>& entries,
    const std::string& version, Compression compression = Compression::kDeflate,
    const std::function<void(const std::filesystem::path&)>& before_check = {});

}  // namespace publish

#endif  // BRINDEL_TOOLS_PUBLISH_PACKAGE_ARCHIVE_H_
