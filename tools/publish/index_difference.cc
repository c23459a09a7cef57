/*
 * Finds the first point where two package indexes part and puts it in words. index_difference()
 * walks the entries both have, leaving each pair to entry_difference(), and turns to the totals
 * only when all those pairs agree. An empty optional means "the same" at every level.
 */
#include "index_difference.h"

#include <algorithm>

namespace publish {
namespace {

using launcher::IndexEntry;

template <typename Value>
std::optional<std::string> differs(const char* field, const Value& read, const Value& listed) {
  if (read == listed) {
    return std::nullopt;
  }
  return std::string(field) + " " + std::to_string(read) + ", not " + std::to_string(listed);
}

std::optional<std::string> entry_difference(const IndexEntry& read, const IndexEntry& listed) {
  if (read.name != listed.name) {
    return "the name \"" + read.name + "\"";
  }
  // The whole list is built before its first item is looked at; its order decides which field is
  // told when several differ.
  for (auto difference :
       {differs("kind", static_cast<int>(read.kind), static_cast<int>(listed.kind)),
        differs("mode", read.mode, listed.mode), differs("offset", read.offset, listed.offset),
        differs("compressed size", read.compressed, listed.compressed),
        differs("method", read.method, listed.method), differs("CRC-32", read.crc32, listed.crc32),
        differs("size", read.size, listed.size)}) {
    if (difference) {
      return difference;
    }
  }
  if (read.hash != listed.hash) {
    return "another hash of its bytes (" + launcher::file_hash_hex(read.hash) + ")";
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> index_difference(const launcher::PackageIndex& read,
                                            const launcher::PackageIndex& listed) {
  // Only positions both sides have are compared, so an entry missing from the middle shows as a
  // wrong name: with a, b, c listed and a, c read, the message is that the entry "b" has the name
  // "c". The count differs in the message only when the shorter list matches the start of the
  // longer.
  const std::size_t common = std::min(read.entries.size(), listed.entries.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (const auto difference = entry_difference(read.entries[i], listed.entries[i])) {
      return "the entry \"" + listed.entries[i].name + "\" has " + *difference;
    }
  }
  if (read.entries.size() != listed.entries.size()) {
    return "it holds " + std::to_string(read.entries.size()) + " entries, not " +
           std::to_string(listed.entries.size());
  }
  if (read.unpacked != listed.unpacked) {
    return "its entries unpack to " + std::to_string(read.unpacked) + " bytes, not " +
           std::to_string(listed.unpacked);
  }
  return std::nullopt;
}

}  // namespace publish
