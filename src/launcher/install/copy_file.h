// Copying one file in-process.
//
// Contract: copy_file_into_place() copies `source` to `destination` through a
// temporary file beside the destination (`destination` + ".part") that is
// renamed into place only once every byte has been written and the file has
// been closed, so `destination` is either untouched or complete, never
// partial. The destination's folder must exist; it is not made. True when the
// copy is in place; on false no temporary file is left behind.
#ifndef BRINDEL_LAUNCHER_COPY_FILE_H_
#define BRINDEL_LAUNCHER_COPY_FILE_H_

#include <filesystem>

namespace launcher {

bool copy_file_into_place(const std::filesystem::path& source,
                          const std::filesystem::path& destination);

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_COPY_FILE_H_
