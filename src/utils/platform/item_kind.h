// What an item of the file system is, looked at where it stands, and the
// removal of a tree that never reaches past a link.
//
// Contract: item_kind() tells what `path` itself is, never what it leads to:
// nothing there (also when a folder on the way is missing or is a file), a
// file, a folder, a link, or anything else (a device, a pipe, an item that
// could not be looked at). A link is a symbolic link on POSIX; on Windows
// it is a reparse point that stands for another place (a junction, a
// symbolic link to a file or a folder, any reparse point whose tag cannot be
// read), whatever it leads to, while a reparse point that keeps its own
// contents (a cloud file's placeholder, a deduplicated file) is the file or
// folder it shows. remove_tree() removes `path`: a link as the link alone,
// a folder with everything in it, where every link met on the way is removed
// as a link and nothing it leads to is touched; true when nothing is left
// at `path`. Windows' own folder removal does that for a junction, while
// std::filesystem on Windows reads a junction as the folder it leads to and
// would empty that folder.
#ifndef BRINDEL_UTILS_PLATFORM_ITEM_KIND_H_
#define BRINDEL_UTILS_PLATFORM_ITEM_KIND_H_

#include <filesystem>

namespace platform {

enum class ItemKind { kNothing, kFile, kFolder, kLink, kOther };

ItemKind item_kind(const std::filesystem::path& path);

bool remove_tree(const std::filesystem::path& path);

}  // namespace platform

#endif  // BRINDEL_UTILS_PLATFORM_ITEM_KIND_H_
