// Snapshots of a folder's whole content, for telling whether a failed or
// killed run replaced a file with a partial or wrong one.
//
// Contract: snapshot() maps every path below `root` (relative, "/"-separated)
// to its content: a file's bytes, "<folder>" for a folder, "-> target" for a
// symbolic link (never followed). Paths listed in `skip` (relative to `root`)
// are left out with everything below them, and so are the support log
// "brindellauncher.log" wherever it is (every run adds to it, failed runs
// too) and the empty file of the run's lock "brindellauncher.lock". A
// missing root gives an empty map.
#ifndef BRINDEL_TESTS_FAULT_FOLDER_TREE_H_
#define BRINDEL_TESTS_FAULT_FOLDER_TREE_H_

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fault_test {

using FolderTree = std::map<std::string, std::string>;

FolderTree snapshot(const std::filesystem::path& root, const std::set<std::string>& skip = {});

// One line for each path of `after` whose content is neither what it was in
// `before` nor what a healthy run leaves (`healthy`): a partial download, a
// stored error page, a left-over temporary file. A path may be missing from
// `after` (the run deleted it) without being reported.
std::vector<std::string> wrong_paths(const FolderTree& before, const FolderTree& after,
                                     const FolderTree& healthy);

// The paths of `before` that are missing or different in `after`.
std::vector<std::string> changed_paths(const FolderTree& before, const FolderTree& after);

}  // namespace fault_test

#endif  // BRINDEL_TESTS_FAULT_FOLDER_TREE_H_
