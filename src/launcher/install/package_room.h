// The room on the volume that a package installation asks for before it
// stages anything, whichever road the archive's bytes take.
//
// Contract: a PackageRoom is what must be free on the working folder's
// volume for one installation: what the entries it stages unpack to (no
// entry may take more than its line, so nothing is left to ask later), and
// the archive's bytes that the volume takes meanwhile. room_for_complete():
// the complete archive is on the disk already, its entries unpacking to
// `totals` (the index's, or the archive's own directory's). room_for_stream():
// every entry of `index`, and the `still_to_come` bytes of the download that
// is staged while it grows. room_for_spans(): the entries within `spans`,
// and the largest span, as one span at a time is kept on the volume.
// package_shortage() holds a room to what `query` says is free on the
// working folder's volume (free_space.h): the shortage, or nothing when it
// fits or the free space is unknown.
#ifndef BRINDEL_LAUNCHER_PACKAGE_ROOM_H_
#define BRINDEL_LAUNCHER_PACKAGE_ROOM_H_

#include <cstdint>
#include <optional>
#include <vector>

#include "archive_totals.h"
#include "free_space.h"
#include "package_index.h"
#include "range_plan.h"

namespace launcher {

struct PackageRoom {
  std::uint64_t unpacked = 0;
  std::uint64_t archive_bytes = 0;
};

PackageRoom room_for_complete(const ArchiveTotals& totals);
PackageRoom room_for_stream(const PackageIndex& index, std::uint64_t still_to_come);
PackageRoom room_for_spans(const PackageIndex& index, const std::vector<ByteSpan>& spans);

std::optional<DiskShortage> package_shortage(const PackageRoom& room, const FreeSpaceQuery& query);

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_PACKAGE_ROOM_H_
