// Holding the entries of the package archive to its index while they are
// unpacked, so that not one byte is staged that the index does not vouch for.
//
// Contract: an EntryCheck walks `index` (package_index.h) in order as a
// reader gives the archive's entries. begin() takes the next entry's header:
// its path exactly as the archive stores it, its kind, the size its header
// declares (when it declares one) and where its header starts (when the
// reader knows); it gives the entry's line when that is the next line and
// says the same, else null. data() takes the
// entry's bytes in order and refuses the first piece that goes beyond the
// line's size; end() is true when the entry had exactly the line's size,
// CRC-32 and BLAKE3. complete() is true once every line of the index was met
// and ended well. After the first refusal every call refuses, and fault()
// says what differed, in words for the support log. The index must outlive
// the check.
#ifndef BRINDEL_LAUNCHER_ENTRY_CHECK_H_
#define BRINDEL_LAUNCHER_ENTRY_CHECK_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "file_hash.h"
#include "package_index.h"

namespace launcher {

class EntryCheck {
 public:
  explicit EntryCheck(const PackageIndex& index) : index_(index) {}

  // `kind`: nothing for an entry that is neither a file nor a folder.
  // `header_offset`: where the entry's local header was read, when the reader
  // knows it exactly.
  const IndexEntry* begin(const std::string& path, std::optional<IndexEntry::Kind> kind,
                          std::optional<std::uint64_t> declared_size,
                          std::optional<std::uint64_t> header_offset = std::nullopt);
  bool data(const void* bytes, std::size_t size);
  bool end();
  // The entry under way could not be read to its end (its data is damaged
  // or cut short): refused.
  bool unreadable();

  // Holds the complete archive at `archive_path` to the index's offsets
  // (archive_layout.h) before a reader that seeks reads it.
  bool hold_layout(const char* archive_path);

  bool complete() const { return fault_.empty() && next_ == index_.entries.size() && !open_; }
  bool refused() const { return !fault_.empty(); }
  const std::string& fault() const { return fault_; }

 private:
  bool refuse(std::string why);

  const PackageIndex& index_;
  std::size_t next_ = 0;
  const IndexEntry* line_ = nullptr;  // the entry under way
  bool open_ = false;
  std::uint32_t crc_ = 0;
  FileHasher hasher_;
  std::string fault_;
};

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_ENTRY_CHECK_H_
