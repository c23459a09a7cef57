// A package index kept in a file: the one just downloaded, or the index of
// the installed package.
//
// Contract: read_package_index_file() reads the file at `path`, no further
// than one byte past kPackageIndexMaxBytes (enough to refuse it), and reads
// it as parse_package_index does (package_index.h). A file that is missing
// or cannot be read is refused as an empty text is, at line 1.
#ifndef BRINDEL_LAUNCHER_INDEX_FILE_H_
#define BRINDEL_LAUNCHER_INDEX_FILE_H_

#include "package_index.h"

namespace launcher {

PackageIndexParse read_package_index_file(const char* path);

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_INDEX_FILE_H_
