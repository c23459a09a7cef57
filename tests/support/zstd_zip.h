// Zip archives whose entries are Zstandard frames, for the tests that install
// them: the same entries that zip_bytes() (zip_maker.h) takes, written by the
// publishing tool's own writer with Zstandard (publish::ZipWriter).
//
// Contract: zstd_zip_bytes() returns the complete archive of `entries` in
// their order: a folder's path ends in "/", a file is executable (0755)
// when its mode has an execute bit and plain (0644) otherwise, as the tool
// gives every entry; each file is one Zstandard frame, or stored where the
// frame is no smaller. Links cannot be written. Throws what the writer
// throws.
#ifndef BRINDEL_TESTS_SUPPORT_ZSTD_ZIP_H_
#define BRINDEL_TESTS_SUPPORT_ZSTD_ZIP_H_

#include <string>
#include <vector>

#include "zip_maker.h"

namespace test_support {

std::string zstd_zip_bytes(const std::vector<ZipEntry>& entries);

}  // namespace test_support

#endif  // BRINDEL_TESTS_SUPPORT_ZSTD_ZIP_H_
