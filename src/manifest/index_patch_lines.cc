/*
 * Turns the patch lines of a package index into records and back. A reader collects the names of
 * the files in an index whose entries are read, then checks each line against them and against the
 * patches it took before, so one reader takes all the lines in order. A patch keeps its entry's
 * position, from which the writer finds the name again.
 */
#include "index_patch_lines.h"

#include <limits>

#include "decimal_text.h"
#include "index_fields.h"

namespace launcher {
namespace {

constexpr std::uint64_t kLargestNumber = std::numeric_limits<std::int64_t>::max();
constexpr std::string_view kPatchWord = "patch ";
// Offset, size, base size and base hash; the name is the rest of the line.
constexpr std::size_t kFieldsBeforeName = 4;

}  // namespace

// The map's keys are views into the names in `index`, so its entries must stay in place while the
// reader is in use.
PatchLineReader::PatchLineReader(const PackageIndex& index) : index_(index) {
  files_.reserve(index.entries.size());
  for (std::size_t i = 0; i < index.entries.size(); ++i) {
    if (!index.entries[i].is_folder()) {
      files_.emplace(index.entries[i].name, i);
    }
  }
}

std::optional<IndexPatch> PatchLineReader::read(std::string_view line) {
  if (line.substr(0, kPatchWord.size()) != kPatchWord) {
    return std::nullopt;
  }
  line.remove_prefix(kPatchWord.size());
  std::string_view fields[kFieldsBeforeName];
  if (!take_index_fields(line, fields)) {
    return std::nullopt;
  }
  const auto offset = parse_decimal(fields[0], kLargestNumber);
  const auto size = parse_decimal(fields[1], kLargestNumber);
  const auto base_size = parse_decimal(fields[2], kLargestNumber);
  const auto base_hash = parse_file_hash(fields[3]);
  const auto file = files_.find(line);
  // Subtracting instead of adding keeps the end offset within kLargestNumber without overflow;
  // after offset 0 and size 10, only offset 10 is taken.
  if (!offset || !size || !base_size || !base_hash || file == files_.end() ||
      *offset != next_offset_ || *size == 0 || *size > kLargestNumber - *offset) {
    return std::nullopt;
  }
  const IndexEntry& entry = index_.entries[file->second];
  // The base is recorded by the last check, so a refused line leaves the reader's state as it was.
  if ((*base_size == entry.size && *base_hash == entry.hash) ||
      !bases_.emplace(file->second, *base_hash).second) {
    return std::nullopt;
  }
  next_offset_ = *offset + *size;
  IndexPatch patch;
  patch.entry = file->second;
  patch.offset = *offset;
  patch.size = *size;
  patch.base_size = *base_size;
  patch.base_hash = *base_hash;
  return patch;
}

void append_patch_lines(std::string& text, const PackageIndex& index) {
  text += std::string(kPatchesWord) + " " + std::to_string(index.patches.size()) + "\n";
  for (const IndexPatch& patch : index.patches) {
    text += std::string(kPatchWord) + std::to_string(patch.offset) + ' ' +
            std::to_string(patch.size) + ' ' + std::to_string(patch.base_size) + ' ' +
            file_hash_hex(patch.base_hash) + ' ' + index.entries[patch.entry].name + '\n';
  }
}

}  // namespace launcher
