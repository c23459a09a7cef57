// Describes a zip archive as its package index (package_index.h), from the
// archive alone.
//
// Contract: describe_zip reads the archive's own records (zip_directory.h)
// and then every entry's bytes with libarchive's seekable zip reader, whose
// entries must come in the same order under the same names. Each entry's
// CRC-32 and size as read back must be the declared ones; its BLAKE3 hash is
// of the bytes read (file_hash.h). A name ending in "/" is a folder, which
// holds no bytes. An entry's mode, a folder's too, is the permission bits of
// the Unix mode the archive keeps (libarchive must give back the same), or
// libarchive's when it keeps none. Data descriptors are accepted (the CRC-32
// and sizes then come from the central directory) unless `descriptors`
// refuses them. The names are not judged (entry_name_fault does that).
// Anything the index cannot describe (a symbolic link, a folder with bytes,
// an unreadable or inconsistent archive) throws PublishError naming the
// archive and the first entry at fault.
#ifndef BRINDEL_TOOLS_PUBLISH_DESCRIBE_ZIP_H_
#define BRINDEL_TOOLS_PUBLISH_DESCRIBE_ZIP_H_

#include <filesystem>

#include "package_index.h"

namespace publish {

enum class DataDescriptors { kAccepted, kRefused };

launcher::PackageIndex describe_zip(const std::filesystem::path& archive,
                                    DataDescriptors descriptors = DataDescriptors::kAccepted);

}  // namespace publish

#endif  // BRINDEL_TOOLS_PUBLISH_DESCRIBE_ZIP_H_
