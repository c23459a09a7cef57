/*
 * Matches the staged entries against the index in both directions, then sets permissions. The
 * version file is kept out of the table because staging hands over its content separately, not as
 * an entry. Modes are applied only after every entry has matched, so a mismatch changes none.
 */
#include "settle_stage.h"

#include <string>
#include <unordered_map>

#include "archive_entry_rules.h"
#include "platform/platform.h"
#include "util/utf8_path.h"

namespace launcher {

namespace {

StagedEntry::Kind staged_kind(IndexEntry::Kind kind) {
  return kind == IndexEntry::Kind::kFolder ? StagedEntry::Kind::kFolder : StagedEntry::Kind::kFile;
}

}  // namespace

bool settle_stage(const PackageIndex& index, const std::filesystem::path& folder,
                  const Staged& staged) {
  std::unordered_map<std::string, const IndexEntry*> lines;
  bool lists_version = false;
  for (const IndexEntry& line : index.entries) {
    if (!line.is_folder() && is_installed_version_entry(line.name))
      lists_version = true;
    else
      lines.emplace(staged_path(line.name), &line);
  }
  // With equal counts and each staged path listed once, finding every entry below also proves that
  // no line was missed.
  if (lists_version != staged.version.has_value() || lines.size() != staged.entries.size())
    return false;
  for (const StagedEntry& entry : staged.entries) {
    const auto listed = lines.find(util::utf8_generic(entry.path));
    if (listed == lines.end() || staged_kind(listed->second->kind) != entry.kind)
      return false;
  }
  for (const StagedEntry& entry : staged.entries) {
    const IndexEntry& line = *lines.at(util::utf8_generic(entry.path));
    if (!platform::apply_unpacked_mode(util::utf8_text(folder / entry.path).c_str(), line.mode))
      return false;
  }
  return true;
}

}  // namespace launcher
