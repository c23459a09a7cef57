/*
 * Makes patches that turn files of earlier publications into those of a new archive, and writes
 * the worthwhile ones into a single file. Each earlier publication is loaded as an archive path
 * plus an index, then given a lookup from file name to index position. For each eligible new
 * entry, an EntryPatches object is offered the entry of the same name from each publication and
 * decides whether a patch is made and kept. The kept patches stay in memory until all are made, so
 * a failure on the way has not touched the target.
 */
#include "patch_writer.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

#include "atomic_file.h"
#include "describe_zip.h"
#include "distribution_names.h"
#include "entry_content.h"
#include "file_hash.h"
#include "output_file.h"
#include "patch_maker.h"
#include "publish_error.h"

namespace publish {
namespace {

namespace fs = std::filesystem;

// An earlier publication's files by name.
struct Previous {
  // A reference, not a copy: the publication must outlive this lookup.
  const EarlierPublication& publication;
  std::unordered_map<std::string, std::size_t> files;  // name: position
};

launcher::PackageIndex index_of(const fs::path& folder) {
  const fs::path index_file = folder / launcher::kServerPackageIndex;
  std::error_code error;
  if (!fs::exists(index_file, error)) {
    return describe_zip(folder / launcher::kServerPackageArchive);
  }
  std::ifstream in(index_file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const launcher::PackageIndexParse parsed = launcher::parse_package_index(text);
  // A file that could not be opened yields an empty text, so the stream is tested before the parse
  // result; otherwise the operator would be told of a malformed line instead of an unreadable
  // file.
  if (!in.good() && !in.eof()) {
    throw PublishError("Cannot read " + index_file.string() + ".");
  }
  if (!parsed.ok()) {
    throw PublishError("The package index " + index_file.string() + " is malformed at line " +
                       std::to_string(parsed.bad_line) + ".");
  }
  return parsed.index;
}

EarlierPublication read_publication(const fs::path& folder) {
  const fs::path archive = folder / launcher::kServerPackageArchive;
  std::error_code error;
  // The archive is required even when the folder has its own index, because the old contents are
  // later read from it.
  if (!fs::is_regular_file(archive, error)) {
    throw PublishError("The earlier distribution folder " + folder.string() + " has no file \"" +
                       launcher::kServerPackageArchive + "\".");
  }
  return {archive, index_of(folder)};
}

Previous files_of(const EarlierPublication& publication) {
  Previous previous{publication, {}};
  for (std::size_t i = 0; i < publication.index.entries.size(); ++i) {
    // emplace() keeps the first position should a name occur twice.
    if (!publication.index.entries[i].is_folder())
      previous.files.emplace(publication.index.entries[i].name, i);
  }
  return previous;
}

bool same_content(const launcher::IndexEntry& a, const launcher::IndexEntry& b) {
  return a.size == b.size && a.hash == b.hash;
}

// The patches of one entry from every earlier content it had, kept or not.
class EntryPatches {
 public:
  EntryPatches(const fs::path& archive, const launcher::IndexEntry& line, std::size_t position)
      : archive_(archive), line_(line), position_(position) {}

  // The patch from `before` (the line of an earlier archive), where it is
  // worth keeping.
  std::optional<Bytes> from(const Previous& previous, const launcher::IndexEntry& before) {
    // The order of the tests matters: the hash is recorded only for a base that differs and is
    // within the bound. It stays recorded even if the patch is then dropped, so two publications
    // holding the same old content cost one attempt.
    if (same_content(before, line_) || before.size > launcher::kPatchContentMaxBytes ||
        !bases_.insert(before.hash).second)
      return std::nullopt;
    // The new content is read on first need and kept for the other bases; an entry that never
    // changed is not read at all.
    if (!after_)
      after_ = read_entry_content(archive_, line_);
    const Bytes old = read_entry_content(previous.publication.archive, before);
    Bytes patch = make_patch(old, *after_);
    // Integer division rounds the limit down: for 1001 stored bytes it is 250, so a patch of 250
    // bytes is kept and one of 251 dropped. Below 4 stored bytes the limit is 0 and no patch
    // passes.
    if (patch.size() > line_.compressed / kPatchShareDivisor)
      return std::nullopt;
    // Both sides are optionals and `after_` holds a value here, so a patch that fails to decode
    // compares unequal too and is refused like a wrong result.
    if (patch_result(old, patch, after_->size()) != after_) {
      throw PublishError("The patch of \"" + line_.name + "\" from " +
                         previous.publication.archive.string() +
                         " does not give its content back.");
    }
    return patch;
  }

  std::size_t position() const { return position_; }

 private:
  const fs::path& archive_;
  const launcher::IndexEntry& line_;
  std::size_t position_;
  std::optional<Bytes> after_;
  std::set<launcher::FileHash> bases_;
};

bool is_version_file(const std::string& name) {
  return name == std::string(launcher::kPackageFolder) + "/" + launcher::kVersionFileName;
}

}  // namespace

std::vector<EarlierPublication> read_earlier_publications(const std::vector<fs::path>& folders) {
  if (folders.size() > kMostPreviousDistributions) {
    throw PublishError("At most " + std::to_string(kMostPreviousDistributions) +
                       " earlier distributions can be given with --previous.");
  }
  std::vector<EarlierPublication> earlier;
  for (const fs::path& folder : folders) earlier.push_back(read_publication(folder));
  return earlier;
}

std::vector<launcher::IndexPatch> write_patch_file(const fs::path& target, const fs::path& archive,
                                                   const launcher::PackageIndex& index,
                                                   const std::vector<EarlierPublication>& earlier) {
  std::vector<Previous> previous;
  for (const EarlierPublication& publication : earlier) previous.push_back(files_of(publication));
  std::vector<launcher::IndexPatch> patches;
  std::vector<Bytes> bytes;
  std::uint64_t offset = 0;
  for (std::size_t i = 0; i < index.entries.size(); ++i) {
    const launcher::IndexEntry& line = index.entries[i];
    if (line.is_folder() || is_version_file(line.name) ||
        line.size > launcher::kPatchContentMaxBytes)
      continue;
    // A fresh object per entry: the bases already tried and the cached new content belong to this
    // entry alone.
    EntryPatches entry(archive, line, i);
    for (const Previous& before : previous) {
      const auto found = before.files.find(line.name);
      if (found == before.files.end())
        continue;
      const launcher::IndexEntry& base = before.publication.index.entries[found->second];
      std::optional<Bytes> patch = entry.from(before, base);
      if (!patch)
        continue;
      // `offset` is where the patch will start in the file: patches of 100 and 40 bytes get
      // offsets 0 and 100, and the next gets 140. `bytes` must therefore be filled in the same
      // order as `patches`.
      patches.push_back({i, offset, patch->size(), base.size, base.hash});
      offset += patch->size();
      bytes.push_back(std::move(*patch));
    }
  }
  if (patches.empty()) {
    std::error_code error;
    // remove() reports no error for a file that does not exist, so a target that was never written
    // is fine here.
    fs::remove(target, error);
    if (error) {
      throw PublishError("Cannot remove the earlier " + target.string() + ": " + error.message() +
                         ".");
    }
    return patches;
  }
  write_atomically(target, [&](const fs::path& temporary) {
    OutputFile out(temporary);
    for (const Bytes& patch : bytes) out.append(patch.data(), patch.size());
    // Closed explicitly because the file is complete only once close() has returned, and a failure
    // must be thrown before the target is replaced.
    out.close();
  });
  return patches;
}

}  // namespace publish
