// How a series of renames into or out of the package ended.
//
// Contract: `end` is kMoved when every rename was made; kInUse when one was
// refused because an item was held open by another program (folder_moves.h),
// and then `held` names the place of that item, relative to the working
// folder and "/"-separated as the package index spells names; kFailed when
// one failed for any other cause. The renames stop at the first that fails.
#ifndef BRINDEL_LAUNCHER_RENAMES_END_H_
#define BRINDEL_LAUNCHER_RENAMES_END_H_

#include <filesystem>
#include <string>

#include "platform/folder_moves.h"
#include "util/utf8_path.h"

namespace launcher {

struct RenamesEnd {
  platform::MoveEnd end = platform::MoveEnd::kMoved;
  std::string held;

  explicit operator bool() const { return end == platform::MoveEnd::kMoved; }
};

inline RenamesEnd renames_stopped(platform::MoveEnd end, const std::filesystem::path& place) {
  return {end, end == platform::MoveEnd::kInUse ? util::utf8_generic(place) : std::string()};
}

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_RENAMES_END_H_
