// The path rules that extract_archive applies to each archive entry on top of
// libarchive's own refusals (absolute paths, "..", writing through a link).
//
// Contract: entry paths and link targets use "/" as in zip archives. Pure
// functions over the texts; nothing here touches the disk.
#ifndef BRINDEL_LAUNCHER_ARCHIVE_ENTRY_RULES_H_
#define BRINDEL_LAUNCHER_ARCHIVE_ENTRY_RULES_H_

#include <string>
#include <vector>

namespace launcher {

// The components of a "/"-separated path, without empty and "." ones.
std::vector<std::string> path_components(const std::string& path);

// True when a symbolic link stored at `entry_path` with the target `target`
// can only ever lead to a place inside the extraction folder: the target is
// relative, its ".." components all come first and climb no higher than the
// folder holding the link, and the rest only descends. A ".." after a
// descending step is refused, because the step before it may itself be a
// link (made by an earlier or a later entry), and the kernel resolves ".."
// from wherever that link led.
bool symlink_target_stays_inside(const std::string& entry_path, const std::string& target);

// True when `entry_path` names the installed version file, which is written
// only after every other entry (an interrupted unpacking must not look
// finished).
bool is_installed_version_entry(const std::string& entry_path);

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_ARCHIVE_ENTRY_RULES_H_
