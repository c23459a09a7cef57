// Holds a written archive to the index its writer gave, before anything that
// names the archive is signed.
//
// Contract: check_archive_index reads `archive` independently of its writer
// (describe_zip, with data descriptors refused) and returns when that gives
// exactly `written`: the same entries in the same order, each with the same
// name, kind, mode, offset, compressed size, method, CRC-32, size and hash,
// and the same unpacked sum. Otherwise it throws PublishError naming the
// archive, the first entry that differs and how.
#ifndef BRINDEL_TOOLS_PUBLISH_INDEX_CHECK_H_
#define BRINDEL_TOOLS_PUBLISH_INDEX_CHECK_H_

#include <filesystem>

#include "package_index.h"

namespace publish {

void check_archive_index(const std::filesystem::path& archive,
                         const launcher::PackageIndex& written);

}  // namespace publish

#endif  // BRINDEL_TOOLS_PUBLISH_INDEX_CHECK_H_
