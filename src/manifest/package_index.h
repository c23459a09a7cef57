// The package index: one line per entry of the package archive, saying what
// each entry must be, so that a launcher can hold every entry to it while it
// unpacks (and find an entry's bytes in the archive without reading the rest).
// The manifest lists the index with its size and hash, so the index is as
// trusted as the manifest's signature.
//
// Contract: the text is ASCII apart from the names (UTF-8), one item per
// line, every line ended by a line feed alone, fields separated by one space:
//
//   halvory-package-index 1
//   unpacked <sum of every entry's size, decimal>
//   entries <count of entry lines, decimal, at least 1>
//   <kind> <mode> <offset> <compressed> <method> <crc32> <size> <blake3> <name>
//   ...                                   (exactly `entries` lines)
//
// kind is "file" or "folder"; mode is the entry's permission bits, four octal
// digits ("0755"); offset is where the entry's local header starts in the
// archive; compressed the bytes of its data as stored; method 0 (stored), 8
// (deflated) or 93 (one Zstandard frame); crc32 eight lower-case hex digits; size the bytes it
// unpacks to; blake3 the 64 lower-case hex digits of the BLAKE3-256 of those bytes (a folder's is
// that of no bytes, and its offset and mode aside, every number of a folder is 0). The name is the
// rest of the line, exactly as the archive stores it: "/"-separated, a folder's ending in "/", a
// file's not. Decimals have no sign and no leading zero and are at most 2^63 - 1; the entry lines
// keep the archive's order, their offsets rise strictly, and `unpacked` is the sum of their sizes.
// A whole index is at most kPackageIndexMaxBytes long.
//
// An index of a package published with patches (kServerPackagePatches: the
// patches one after another, each a Zstandard frame made with the old
// content as its reference) opens with "halvory-package-index 2" instead,
// and after the entry lines goes on (index_patch_lines.h):
//
//   patches <count of patch lines, decimal, at least 1>
//   patch <offset> <size> <base size> <base blake3> <name>
//   ...                                   (exactly `patches` lines)
//
// Each patch turns the content whose size and BLAKE3 are its base into the
// content of the file entry `name` of this index; its bytes lie at `offset`
// in the patch file, `size` (at least 1) of them, the first at 0 and each
// right after the one before. A base is never the entry's own content, and
// no entry has two patches from one base. Only an index with patches is
// written as version 2, so a package without them reads as it always did.
//
// A name is refused when it is empty, longer than kIndexNameMaxBytes, not
// UTF-8, holds a control character (below 0x20, or 0x7F) or one of
// < > : " \ | ? *, has an empty, "." or ".." component, a component that
// ends in a dot or a blank or is a device name of Windows (CON, PRN, AUX,
// NUL, COM1-COM9, LPT1-LPT9, COM and LPT with a superscript 1-3, also with
// an extension, in any case), or when it equals an earlier name of the index
// when case and a folder's closing "/" are ignored (Windows would take both
// for one file). entry_name_fault() gives the reason for such a name, in a
// short English phrase that the publishing tool shows; nothing when the name
// is sound.
//
// parse_package_index reads a whole index and refuses anything else, naming
// the first line at fault; format_package_index writes one that it accepts
// (for an index within those limits). Neither throws.
#ifndef BRINDEL_MANIFEST_PACKAGE_INDEX_H_
#define BRINDEL_MANIFEST_PACKAGE_INDEX_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "file_hash.h"

namespace launcher {

constexpr std::size_t kPackageIndexMaxBytes = 16 * 1024 * 1024;
constexpr const char* kPackageIndexFormatLine = "halvory-package-index 1";
constexpr const char* kPatchedIndexFormatLine = "halvory-package-index 2";
// Applying a patch holds its base and its result in memory whole: the
// publishing tool writes no patch whose base or result is larger than this,
// and a launcher applies none. Both together fit Zstandard's default window
// limit for decoding (2^27 bytes), which a patch's window must span.
constexpr std::uint64_t kPatchContentMaxBytes = 64 * 1024 * 1024;
// Windows' MAX_PATH is 260 with the drive and the folder the launcher runs
// in; this leaves 60 of them for that folder.
constexpr std::size_t kIndexNameMaxBytes = 200;

struct IndexEntry {
  enum class Kind { kFile, kFolder };
  std::string name;
  Kind kind = Kind::kFile;
  unsigned mode = 0;
  std::uint64_t offset = 0;
  std::uint64_t compressed = 0;
  unsigned method = 0;
  std::uint32_t crc32 = 0;
  std::uint64_t size = 0;
  FileHash hash{};

  bool is_folder() const { return kind == Kind::kFolder; }
};

// One patch line; `entry` is the position in `entries` of the file it makes.
struct IndexPatch {
  std::size_t entry = 0;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::uint64_t base_size = 0;
  FileHash base_hash{};
};

struct PackageIndex {
  std::uint64_t unpacked = 0;
  std::vector<IndexEntry> entries;
  // In the order of their offsets; none for a version-1 index.
  std::vector<IndexPatch> patches;
};

struct PackageIndexParse {
  // 1-based line of the text at fault; 0 when the text was accepted.
  std::size_t bad_line = 0;
  PackageIndex index;
  bool ok() const { return bad_line == 0; }
};

PackageIndexParse parse_package_index(std::string_view text);
std::string format_package_index(const PackageIndex& index);

std::optional<std::string> entry_name_fault(std::string_view name);

}  // namespace launcher

#endif  // BRINDEL_MANIFEST_PACKAGE_INDEX_H_
