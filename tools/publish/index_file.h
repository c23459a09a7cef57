// The package index file of a distribution folder.
//
// Contract: write_index_file replaces `folder`'s package index
// (kServerPackageIndex) atomically (atomic_file.h) with `index` as
// format_package_index writes it. write_index_from_archive does the same
// with the index that describe_zip reads from the folder's package archive
// (data descriptors accepted, as an older tool wrote them), after holding its
// names to what the index accepts (archive_names.h): a folder published by
// any version of the tool gets the index of the archive it serves. The
// patches its index lists stay listed where every entry they make is still
// the content they make; otherwise the patch file is removed. Both
// throw PublishError naming the file at fault; the index is then as it was.
#ifndef BRINDEL_TOOLS_PUBLISH_INDEX_FILE_H_
#define BRINDEL_TOOLS_PUBLISH_INDEX_FILE_H_

#include <filesystem>

#include "package_index.h"

namespace publish {

void write_index_file(const std::filesystem::path& folder, const launcher::PackageIndex& index);

void write_index_from_archive(const std::filesystem::path& folder);

}  // namespace publish

#endif  // BRINDEL_TOOLS_PUBLISH_INDEX_FILE_H_
