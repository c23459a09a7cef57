/*
 * Turns the list of recorded files into text and back, with the hash of the installed index tying
 * the two files together. Writing hashes the index text it is given, formats the lines and
 * replaces the record; reading hashes the index found on the disk and gives that hash to the
 * parser. The parser returns a whole record or nothing: one line it cannot take drops all the
 * others.
 */
#include "installed_record.h"

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <system_error>
#include <utility>

#include "decimal_text.h"
#include "durable_file.h"
#include "fixed_names.h"

namespace launcher {

namespace {

// Keeps a magnitude within std::int64_t, so that the cast and the negation in parse_signed()
// cannot overflow.
constexpr std::uint64_t kLargestSigned = std::numeric_limits<std::int64_t>::max();

// The file whole, but never more than one byte past `limit` (enough to
// refuse it); nothing when it cannot be read.
std::optional<std::string> read_capped(const char* path, std::size_t limit) {
  std::ifstream file(path, std::ios::binary);
  if (!file)
    return std::nullopt;
  std::string text;
  char block[64 * 1024];
  // A text of exactly `limit` bytes gets one more round, so a longer file comes back over the
  // limit and can be told from one that just fits.
  while (file && text.size() <= limit) {
    file.read(block, sizeof block);
    text.append(block, static_cast<std::size_t>(file.gcount()));
  }
  // Only bad() tells of a failed read: the short last block sets the fail and end bits too, though
  // gcount() still counted its bytes.
  if (file.bad())
    return std::nullopt;
  return text;
}

std::optional<std::int64_t> parse_signed(std::string_view text) {
  const bool negative = !text.empty() && text.front() == '-';
  if (negative)
    text.remove_prefix(1);
  const std::optional<std::uint64_t> value = parse_decimal(text, kLargestSigned);
  // "-0" is refused, so zero has no second spelling.
  if (!value || (negative && *value == 0))
    return std::nullopt;
  const auto magnitude = static_cast<std::int64_t>(*value);
  return negative ? -magnitude : magnitude;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  return -1;
}

std::optional<std::uint64_t> parse_hex64(std::string_view text) {
  std::uint64_t value = 0;
  for (const char c : text) {
    const int digit = hex_digit(c);
    if (digit < 0)
      return std::nullopt;
    // Each digit moves the earlier ones up four bits: "1f" gives 1, then 16 + 15 = 31. More than
    // 16 digits would push the first ones out.
    value = value << 4 | static_cast<std::uint64_t>(digit);
  }
  return value;
}

std::string hex64(std::uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016" PRIx64, value);
  return text;
}

// Splits off the text up to the next blank; false when there is none.
bool next_field(std::string_view& rest, std::string_view& field) {
  const std::size_t blank = rest.find(' ');
  if (blank == std::string_view::npos)
    return false;
  field = rest.substr(0, blank);
  rest.remove_prefix(blank + 1);
  return true;
}

// One line of `text` from `at`, without its line feed; false when the text
// ends without one.
bool next_line(std::string_view text, std::size_t& at, std::string_view& line) {
  const std::size_t end = text.find('\n', at);
  if (end == std::string_view::npos)
    return false;
  line = text.substr(at, end - at);
  at = end + 1;
  return true;
}

std::optional<RecordedFile> parse_file_line(std::string_view rest) {
  std::string_view size, modified, changed, device, id, hash;
  // Six fields come off the front and the remainder is the name, which may therefore hold blanks.
  // The check for 32 digits lets the id be cut at 16 below, each half filling 64 bits.
  if (!next_field(rest, size) || !next_field(rest, modified) || !next_field(rest, changed) ||
      !next_field(rest, device) || !next_field(rest, id) || !next_field(rest, hash) ||
      rest.empty() || id.size() != 32) {
    return std::nullopt;
  }
  // A name holds no control character: the index refuses one.
  for (const char c : rest) {
    // Without the cast, the bytes of a UTF-8 name above 0x7f would be negative where char is
    // signed, and be refused as control characters.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      return std::nullopt;
  }
  const std::optional<std::uint64_t> bytes = parse_decimal(size, kLargestSigned);
  const std::optional<std::int64_t> written = parse_signed(modified);
  const std::optional<std::int64_t> touched = parse_signed(changed);
  const std::optional<std::uint64_t> volume =
      parse_decimal(device, std::numeric_limits<std::uint64_t>::max());
  const std::optional<std::uint64_t> high = parse_hex64(id.substr(0, 16));
  const std::optional<std::uint64_t> low = parse_hex64(id.substr(16));
  const std::optional<FileHash> digest = parse_file_hash(hash);
  if (!bytes || !written || !touched || !volume || !high || !low || !digest)
    return std::nullopt;
  RecordedFile file;
  file.name = std::string(rest);
  file.hash = *digest;
  file.stamp.size = *bytes;
  file.stamp.modified = *written;
  file.stamp.changed = *touched;
  file.stamp.device = *volume;
  file.stamp.id_high = *high;
  file.stamp.id_low = *low;
  return file;
}

}  // namespace

bool InstalledRecord::add(RecordedFile file) {
  // The map takes its own copy of the name before `file` is moved from, and files_.size() is the
  // position push_back() is about to fill.
  if (!by_name_.emplace(file.name, files_.size()).second)
    return false;
  files_.push_back(std::move(file));
  return true;
}

// The pointer leads into files_, so a later add() may leave it dangling.
const platform::FileStamp* InstalledRecord::stamp_for(const IndexEntry& line) const {
  if (line.is_folder())
    return nullptr;
  const auto found = by_name_.find(line.name);
  if (found == by_name_.end())
    return nullptr;
  const RecordedFile& file = files_[found->second];
  if (file.stamp.size != line.size || file.hash != line.hash)
    return nullptr;
  return &file.stamp;
}

FileHash index_text_hash(std::string_view index_text) {
  FileHasher hasher;
  hasher.update(index_text.data(), index_text.size());
  return hasher.finish().hash;
}

std::string format_installed_record(const FileHash& index_hash, const InstalledRecord& record) {
  std::string text = std::string(kInstalledRecordFormatLine) + "\nindex " +
                     file_hash_hex(index_hash) + "\nfiles " +
                     std::to_string(record.files().size()) + "\n";
  for (const RecordedFile& file : record.files()) {
    const platform::FileStamp& stamp = file.stamp;
    text += std::to_string(stamp.size) + ' ' + std::to_string(stamp.modified) + ' ' +
            std::to_string(stamp.changed) + ' ' + std::to_string(stamp.device) + ' ' +
            hex64(stamp.id_high) + hex64(stamp.id_low) + ' ' + file_hash_hex(file.hash) + ' ' +
            file.name + '\n';
  }
  return text;
}

std::optional<InstalledRecord> parse_installed_record(std::string_view text,
                                                      const FileHash& index_hash) {
  if (text.size() > kInstalledRecordMaxBytes)
    return std::nullopt;
  std::size_t at = 0;
  std::string_view line;
  if (!next_line(text, at, line) || line != kInstalledRecordFormatLine)
    return std::nullopt;
  if (!next_line(text, at, line) || line != "index " + file_hash_hex(index_hash))
    return std::nullopt;
  constexpr std::string_view kFiles = "files ";
  if (!next_line(text, at, line) || line.substr(0, kFiles.size()) != kFiles)
    return std::nullopt;
  // Each file line takes more than one byte, so a count above the text's size cannot be true.
  const std::optional<std::uint64_t> count = parse_decimal(line.substr(kFiles.size()), text.size());
  if (!count)
    return std::nullopt;
  InstalledRecord record;
  for (std::uint64_t i = 0; i < *count; ++i) {
    if (!next_line(text, at, line))
      return std::nullopt;
    std::optional<RecordedFile> file = parse_file_line(line);
    if (!file || !record.add(std::move(*file)))
      return std::nullopt;
  }
  // With "files 2", a third line is left over and refused here; a missing second one already
  // failed in the loop.
  if (at != text.size())
    return std::nullopt;
  return record;
}

std::optional<InstalledRecord> read_installed_record() {
  const std::optional<std::string> index = read_capped(kInstalledIndex, kPackageIndexMaxBytes);
  // A text over the limit may be cut off, and its hash would not be the whole index's.
  if (!index || index->size() > kPackageIndexMaxBytes)
    return std::nullopt;
  const std::optional<std::string> text = read_capped(kInstalledRecord, kInstalledRecordMaxBytes);
  // The size needs no check here: parse_installed_record() begins with it.
  if (!text)
    return std::nullopt;
  return parse_installed_record(*text, index_text_hash(*index));
}

// `index_text` must be byte for byte what kInstalledIndex holds, since reading hashes that file.
// move_into_place() formats the index once and uses the same string for both.
bool write_installed_record(const std::string& index_text, const InstalledRecord& record) {
  return replace_durably(kInstalledRecord,
                         format_installed_record(index_text_hash(index_text), record));
}

// A failed removal goes unreported: a record left behind still names the earlier index's hash, and
// is refused once an index with another text is in place.
void discard_installed_record() {
  std::error_code error;
  std::filesystem::remove(kInstalledRecord, error);
}

}  // namespace launcher
