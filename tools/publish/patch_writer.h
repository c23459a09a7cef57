// The patch file of a publication: for each entry that changed since an
// earlier publication, a patch from the content it had there to the one it
// has now, where that is much smaller than fetching the entry.
//
// Contract: read_earlier_publications() reads the distribution folders of
// earlier publications (at most kMostPreviousDistributions, the most recent
// first), each through its own package index (or, where it has none, the
// index of its archive, describe_zip.h), and throws PublishError naming the
// first that cannot be read; nothing else is read from them yet.
// write_patch_file() takes the new package archive `archive` with its
// `index`: for every file entry of it but the installed version file, and
// every earlier content of the same name that differs from it and is not
// the base of a patch made already, it makes a patch (patch_maker.h) when
// both contents are at most kPatchContentMaxBytes, checks that it gives the
// new content back, and keeps it only when it takes at most
// 1/kPatchShareDivisor of the entry's stored bytes. The patches kept go one
// after another into `target` (replaced atomically, atomic_file.h), and the
// result is their index lines, in that order. Where none is kept, `target`
// is removed and the result is empty. Throws PublishError naming the folder
// or entry at fault, `target` then as it was.
#ifndef BRINDEL_TOOLS_PUBLISH_PATCH_WRITER_H_
#define BRINDEL_TOOLS_PUBLISH_PATCH_WRITER_H_

#include <cstddef>
#include <filesystem>
#include <vector>

#include "package_index.h"

namespace publish {

// Every earlier publication a participant may still have costs a patch
// per changed file in the one file every participant's update reads from.
constexpr std::size_t kMostPreviousDistributions = 3;
// A patch that saves less than three quarters of the entry is not worth
// the risk of fetching both when it does not apply.
constexpr std::uint64_t kPatchShareDivisor = 4;

struct EarlierPublication {
  std::filesystem::path archive;
  launcher::PackageIndex index;
};

std::vector<EarlierPublication> read_earlier_publications(
    const std::vector<std::filesystem::path>& folders);

std::vector<launcher::IndexPatch> write_patch_file(const std::filesystem::path& target,
                                                   const std::filesystem::path& archive,
                                                   const launcher::PackageIndex& index,
                                                   const std::vector<EarlierPublication>& earlier);

}  // namespace publish

#endif  // BRINDEL_TOOLS_PUBLISH_PATCH_WRITER_H_
