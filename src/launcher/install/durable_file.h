// Files that must be whole or absent after a power cut: the installed
// version file and index, and the kept manifest.
//
// Contract: rename_durably() puts the data of the file `from` on the disk,
// renames it over `to` and puts the rename on the disk (the folder of `to`
// flushed); false at the first step that fails, with `error` saying why,
// `from` then left as it is.
// replace_durably() writes `data` to `path` plus kPartialSuffix and then does
// the same; a failure removes that temporary file. Either way `to` (`path`)
// is afterwards the old file or the new one, whole, even after a power cut.
// Paths are relative to the current folder or absolute.
#ifndef BRINDEL_LAUNCHER_DURABLE_FILE_H_
#define BRINDEL_LAUNCHER_DURABLE_FILE_H_

#include <filesystem>
#include <string>
#include <system_error>

namespace launcher {

bool rename_durably(const std::filesystem::path& from, const std::filesystem::path& to,
                    std::error_code& error);

bool replace_durably(const std::filesystem::path& path, const std::string& data);

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_DURABLE_FILE_H_
