// What a staging left, held to the package index before it is installed.
//
// Contract: settle_stage() runs with the working folder current, on a
// staging that held every entry to `index` (entry_staging.h), from the
// stream, the complete file or spans of it alike. It is true when the staging took every
// line of the index, each path once (staged_entry.h) with the index's kind,
// and the version file exactly when the index lists it; every staged file and
// folder is then given the permission bits its line gives
// (platform::apply_unpacked_mode), the same whichever source it was staged
// from (a local header carries no permissions at all). False leaves the staging
// for the caller to discard.
#ifndef BRINDEL_LAUNCHER_SETTLE_STAGE_H_
#define BRINDEL_LAUNCHER_SETTLE_STAGE_H_

#include <filesystem>

#include "package_index.h"
#include "staged_entry.h"

namespace launcher {

bool settle_stage(const PackageIndex& index, const std::filesystem::path& folder,
                  const Staged& staged);

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_SETTLE_STAGE_H_
