/*
 * Works out how many bytes an installation needs free, unpacked and archive bytes apart, and adds
 * the two for one check of the volume.
 */
#include "package_room.h"

#include <algorithm>

namespace launcher {

PackageRoom room_for_complete(const ArchiveTotals& totals) {
  return {totals.unpacked_bytes, 0};
}

PackageRoom room_for_stream(const PackageIndex& index, std::uint64_t still_to_come) {
  return {index.unpacked, still_to_come};
}

PackageRoom room_for_spans(const PackageIndex& index, const std::vector<ByteSpan>& spans) {
  PackageRoom room;
  // Two spans of 60 and 40 bytes, with entries of 100 and 50, give 150 unpacked but only 60
  // archive bytes.
  for (const ByteSpan& span : spans) {
    for (const std::size_t i : span.entries) room.unpacked += index.entries[i].size;
    room.archive_bytes = std::max(room.archive_bytes, span.size());
  }
  return room;
}

std::optional<DiskShortage> package_shortage(const PackageRoom& room, const FreeSpaceQuery& query) {
  return check_free_space(".", room.unpacked + room.archive_bytes, query);
}

}  // namespace launcher
