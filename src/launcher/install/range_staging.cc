/*
 * Gathers the pieces of one update in the staging folder and keeps beside them the index lines
 * they were held to. Spans and patches are collected in separate lists, which install() joins and
 * hands to install_changed(). The constructor and the destructor both discard the folder, so
 * install() has to run while the object lives.
 */
#include "range_staging.h"

#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "fixed_names.h"
#include "patch_apply.h"
#include "span_stage.h"
#include "staging_folder.h"
#include "util/utf8_path.h"

namespace launcher {

namespace {

namespace fs = std::filesystem;

}  // namespace

RangeStaging::RangeStaging(const PackageIndex& index, const UnchangedFiles& unchanged)
    : index_(index), unchanged_(unchanged) {
  discard_staging_folder();
  std::error_code error;
  // This gives false also when an old folder is still in place, so made_ is true only for a folder
  // created here.
  made_ = fs::create_directory(kStagingFolder, error);
}

RangeStaging::~RangeStaging() {
  discard_staging_folder();
}

bool RangeStaging::add(const char* span_path, const ByteSpan& span, std::string& fault) {
  std::optional<Staged> staged = stage_span(span_path, span, index_, kStagingFolder, fault);
  if (!staged)
    return false;
  // Reached only once the whole span has staged, so a refused span adds neither lines nor entries.
  for (const std::size_t i : span.entries) {
    lines_.entries.push_back(index_.entries[i]);
    lines_.unpacked += index_.entries[i].size;
  }
  for (StagedEntry& entry : staged->entries) staged_.entries.push_back(std::move(entry));
  if (staged->version)
    staged_.version = std::move(staged->version);
  return true;
}

bool RangeStaging::add_patched(const IndexPatch& patch, const std::vector<unsigned char>& bytes,
                               std::string& fault) {
  const IndexEntry& line = index_.entries[patch.entry];
  if (!apply_patch(line, patch, bytes, kStagingFolder, fault))
    return false;
  patched_lines_.entries.push_back(line);
  patched_lines_.unpacked += line.size;
  patched_.push_back({util::utf8_path(staged_path(line.name)), StagedEntry::Kind::kFile});
  return true;
}

InstallResult RangeStaging::install() {
  // Copies are joined, which leaves the members as they were; the patched entries go last in both
  // lists.
  Staged staged = staged_;
  PackageIndex lines = lines_;
  staged.entries.insert(staged.entries.end(), patched_.begin(), patched_.end());
  lines.entries.insert(lines.entries.end(), patched_lines_.entries.begin(),
                       patched_lines_.entries.end());
  lines.unpacked += patched_lines_.unpacked;
  return install_changed(staged, lines, index_, unchanged_);
}

}  // namespace launcher
