// What the streaming reader staged, held against the complete archive.
//
// Contract: settle_streamed_stage() runs with the working folder current,
// once the archive at `archive_path` is complete (and verified, where a
// manifest gives its hash). The streaming zip reader sees only the local
// headers, which carry no permissions and no file types beyond "folder or
// file": so a staging by it counts only when the archive's central directory
// names exactly the entries it staged, each path once as staged_entry.h
// lists it, with the same kind (a link, which it cannot tell, never
// matches), and the version file exactly when it held one back. Then every
// staged file and folder is given the permissions the central directory
// gives it (platform::apply_unpacked_mode), and it is true. False leaves the
// staging for the caller to discard: the archive is then unpacked from the
// complete file.
#ifndef BRINDEL_LAUNCHER_SETTLE_STAGE_H_
#define BRINDEL_LAUNCHER_SETTLE_STAGE_H_

#include <filesystem>

#include "streamed_stage.h"

namespace launcher {

bool settle_streamed_stage(const char* archive_path, const std::filesystem::path& folder,
                           const Staged& staged);

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_SETTLE_STAGE_H_
