/*
 * Compares a stream of archive entries with the index, one line at a time, and stops for good at
 * the first difference. For each entry the caller runs begin(), then data() for each piece, then
 * end(), which compares the totals gathered on the way. The open flag enforces that order, and the
 * stored fault text doubles as the refused state, so a check that has failed cannot be used again.
 */
#include "entry_check.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

#include "archive_layout.h"

namespace launcher {

namespace {

std::string quoted(const std::string& text) {
  return "\"" + text + "\"";
}

}  // namespace

bool EntryCheck::refuse(std::string why) {
  // The first reason is kept, because later refusals are mere consequences of it.
  if (fault_.empty())
    fault_ = std::move(why);
  open_ = false;
  return false;
}

const IndexEntry* EntryCheck::begin(const std::string& path, std::optional<IndexEntry::Kind> kind,
                                    std::optional<std::uint64_t> declared_size,
                                    std::optional<std::uint64_t> header_offset) {
  if (refused())
    return nullptr;
  if (open_) {
    refuse("entry " + quoted(line_->name) + " was left unfinished");
    return nullptr;
  }
  if (next_ >= index_.entries.size()) {
    refuse("entry " + quoted(path) + " is beyond the index's " +
           std::to_string(index_.entries.size()) + " entries");
    return nullptr;
  }
  const IndexEntry& line = index_.entries[next_];
  if (path != line.name) {
    refuse("entry " + quoted(path) + " stands where the index has " + quoted(line.name));
    return nullptr;
  }
  // An empty kind equals no line's kind, so a link is refused here.
  if (kind != line.kind) {
    refuse("entry " + quoted(path) + " is not the " + (line.is_folder() ? "folder" : "file") +
           " the index lists");
    return nullptr;
  }
  if (declared_size && *declared_size != line.size) {
    refuse("entry " + quoted(path) + " declares " + std::to_string(*declared_size) +
           " bytes, the index " + std::to_string(line.size));
    return nullptr;
  }
  if (header_offset && *header_offset != line.offset) {
    refuse("entry " + quoted(path) + " starts at byte " + std::to_string(*header_offset) +
           ", the index says " + std::to_string(line.offset));
    return nullptr;
  }
  // The line counts as met from here on, which is why complete() also asks that no entry is open.
  ++next_;
  line_ = &line;
  open_ = true;
  crc_ = static_cast<std::uint32_t>(crc32(0L, Z_NULL, 0));
  hasher_.finish();  // starts afresh
  return line_;
}

bool EntryCheck::hold_layout(const char* archive_path) {
  if (refused())
    return false;
  if (std::optional<std::string> fault = layout_fault(archive_path, index_))
    return refuse(*fault);
  return true;
}

bool EntryCheck::data(const void* bytes, std::size_t size) {
  if (!open_)
    return refused() ? false : refuse("data came outside an entry");
  // Checked before hashing, so the hashed count never exceeds the line's size and the unsigned
  // subtraction cannot wrap. With a size of 10 and 8 bytes hashed, a piece of 3 is refused because
  // 3 > 2.
  if (size > line_->size - hasher_.size()) {
    return refuse("entry " + quoted(line_->name) + " grows beyond the index's " +
                  std::to_string(line_->size) + " bytes");
  }
  hasher_.update(bytes, size);
  // zlib takes at most a uInt at a time.
  const auto* at = static_cast<const Bytef*>(bytes);
  while (size > 0) {
    const auto piece =
        static_cast<uInt>(std::min<std::size_t>(size, std::numeric_limits<uInt>::max()));
    crc_ = static_cast<std::uint32_t>(crc32(crc_, at, piece));
    at += piece;
    size -= piece;
  }
  return true;
}

bool EntryCheck::unreadable() {
  // With no entry open nothing is recorded, and an earlier fault stands.
  if (!open_)
    return false;
  return refuse("entry " + quoted(line_->name) + " cannot be read to its end");
}

bool EntryCheck::end() {
  if (!open_)
    return refused() ? false : refuse("an entry ended that had not begun");
  const FileDigest digest = hasher_.finish();
  // data() has already refused any excess, so a difference here means that the entry ended short.
  if (digest.size != line_->size) {
    return refuse("entry " + quoted(line_->name) + " holds " + std::to_string(digest.size) +
                  " bytes, the index " + std::to_string(line_->size));
  }
  if (crc_ != line_->crc32 || digest.hash != line_->hash)
    return refuse("entry " + quoted(line_->name) + " is not the one the index lists");
  open_ = false;
  return true;
}

}  // namespace launcher
