// Staging one entry of the package archive, held to its line of the package
// index, from the archive's bytes wherever they come from.
//
// Contract: an EntryUnpacker belongs to one thread and keeps its buffers and
// its inflate stream from one entry to the next. unpack() reads the local
// header at `line`'s offset in `source` (archive_bytes.h) and holds it to the
// line (archive_layout.h); then it makes a folder's line as a folder below
// `folder`, and writes a file's data, stored or inflated, to a file below it
// that it creates (exclusively: nothing in its place is followed or
// replaced), with its parent folders where they are missing. The data is
// stored, one raw deflate stream or one Zstandard frame (zstd_frame.h), as
// the line's method says; the local header must say the same. The installed
// version file (archive_entry_rules.h) is not written but held back in the
// result. Inflating stops at the first byte past the line's size; at the end
// the entry must have exactly the line's size, CRC-32 and BLAKE3, and its
// deflate stream or frame must end exactly with the line's compressed bytes. With
// `last_of_archive` the archive's central directory must follow the entry
// (after its data descriptor, where it has one): an archive that goes on
// with entries the index does not list differs from it. A file written whole
// is handed to the disk to write back (platform::start_write_back).
// `stop` is looked at between blocks and while waiting for bytes.
// The result: kStaged; kDiffers when the bytes are not what the line says
// (`fault` says what, in words for the support log, naming the entry);
// kFailed when it could not be staged for another cause (the bytes could not
// be had, a write failed, a full disk), `fault` saying which; kStopped when
// `stop` ended it. A file left unfinished stays in `folder`, which the caller
// discards.
#ifndef BRINDEL_LAUNCHER_ENTRY_UNPACK_H_
#define BRINDEL_LAUNCHER_ENTRY_UNPACK_H_

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "archive_bytes.h"
#include "file_hash.h"
#include "package_index.h"
#include "raw_inflate.h"
#include "zstd_frame.h"

namespace launcher {

struct EntryUnpacked {
  enum class End { kStaged, kDiffers, kFailed, kStopped };
  End end = End::kFailed;
  std::string fault;
  std::optional<std::string> version;
};

class EntryUnpacker {
 public:
  EntryUnpacker();

  EntryUnpacked unpack(const IndexEntry& line, ArchiveBytes& source,
                       const std::filesystem::path& folder, bool last_of_archive,
                       const std::atomic<bool>& stop);

 private:
  RawInflate inflate_;
  ZstdFrame zstd_;
  std::vector<unsigned char> input_;
  std::vector<unsigned char> output_;
  FileHasher hasher_;
};

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_ENTRY_UNPACK_H_
