/*
 * Reads an archive back with describe_zip and compares the result with the index its writer gave.
 * The entries are compared pairwise in order, then their number, then the unpacked sums, and the
 * first difference is thrown as a PublishError. The helpers return a difference as text, or
 * nothing when the values are equal, and check_archive_index adds which archive and entry it
 * concerns.
 */
#include "index_check.h"

#include <algorithm>
#include <optional>
#include <string>

#include "describe_zip.h"
#include "publish_error.h"

namespace publish {
namespace {

using launcher::IndexEntry;

// Value must be a type std::to_string takes, which is why the kind is cast to int. A size read as
// 10 and written as 12 gives "size 10 where 12 was written".
template <typename Value>
std::optional<std::string> differs(const char* field, const Value& read, const Value& written) {
  if (read == written) {
    return std::nullopt;
  }
  return std::string(field) + " " + std::to_string(read) + " where " + std::to_string(written) +
         " was written";
}

std::optional<std::string> entry_difference(const IndexEntry& read, const IndexEntry& written) {
  // The name goes first: under another name the remaining fields would belong to a different
  // entry.
  if (read.name != written.name) {
    return "the name \"" + read.name + "\"";
  }
  // The whole list is evaluated before the loop starts, so its order only decides which difference
  // is reported.
  for (auto difference :
       {differs("kind", static_cast<int>(read.kind), static_cast<int>(written.kind)),
        differs("mode", read.mode, written.mode), differs("offset", read.offset, written.offset),
        differs("compressed size", read.compressed, written.compressed),
        differs("method", read.method, written.method),
        differs("CRC-32", read.crc32, written.crc32), differs("size", read.size, written.size)}) {
    if (difference) {
      return difference;
    }
  }
  if (read.hash != written.hash) {
    return "another hash of its bytes (" + launcher::file_hash_hex(read.hash) + ")";
  }
  return std::nullopt;
}

}  // namespace

void check_archive_index(const std::filesystem::path& archive,
                         const launcher::PackageIndex& written) {
  const std::string failed = "The archive " + archive.string() + " does not read back as written: ";
  launcher::PackageIndex read;
  try {
    read = describe_zip(archive, DataDescriptors::kRefused);
  } catch (const PublishError& error) {
    throw PublishError(failed + error.what());
  }
  // Comparing the shared part first makes an entry missing from the middle show up as a wrong name
  // at its place, not just as a wrong count.
  const std::size_t common = std::min(read.entries.size(), written.entries.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (const auto difference = entry_difference(read.entries[i], written.entries[i])) {
      throw PublishError(failed + "the entry \"" + written.entries[i].name + "\" reads back with " +
                         *difference + ".");
    }
  }
  if (read.entries.size() != written.entries.size()) {
    throw PublishError(failed + "it holds " + std::to_string(read.entries.size()) +
                       " entries where " + std::to_string(written.entries.size()) +
                       " were written.");
  }
  // Every size has matched by now and describe_zip adds up those sizes, so a difference here lies
  // in the sum the writer gave.
  if (read.unpacked != written.unpacked) {
    throw PublishError(failed + "its entries unpack to " + std::to_string(read.unpacked) +
                       " bytes where " + std::to_string(written.unpacked) + " were written.");
  }
}

}  // namespace publish
