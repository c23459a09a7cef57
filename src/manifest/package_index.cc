#include "package_index.h"

#include <algorithm>
#include <limits>
#include <unordered_set>
#include <utility>

#include "decimal_text.h"
#include "index_fields.h"
#include "index_patch_lines.h"
#include "zip_local_header.h"

namespace launcher {
namespace {

constexpr std::uint64_t kLargestNumber = std::numeric_limits<std::int64_t>::max();

constexpr std::string_view kUnpackedWord = "unpacked";
constexpr std::string_view kEntriesWord = "entries";
constexpr std::string_view kFileWord = "file";
constexpr std::string_view kFolderWord = "folder";

constexpr unsigned kMethodStored = kZipMethodStored;
constexpr std::size_t kModeDigits = 4;
constexpr std::size_t kCrc32Digits = 8;
// Kind, mode, offset, compressed, method, crc32, size and hash; the name is
// the rest of the line.
constexpr std::size_t kFieldsBeforeName = 8;
// "file 0000 0 0 0 00000000 0 <64 hex digits> x\n": no entry line is
// shorter, so no index holds more entries than its bytes over this.
constexpr std::size_t kShortestEntryLine =
    4 + 1 + 4 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 8 + 1 + 1 + 1 + 64 + 1 + 1 + 1;

// Hands out the lines of a text one by one, without their line feeds, and
// counts them, so that a refusal can name the line it is about.
class Lines {
 public:
  explicit Lines(std::string_view text) : rest_(text) {}

  // The next line; false when the text has no further line ended by a line
  // feed. Either way number() is then that line's.
  bool next(std::string_view& line) {
    ++number_;
    const std::size_t end = rest_.find('\n');
    if (end == std::string_view::npos) {
      return false;
    }
    line = rest_.substr(0, end);
    rest_.remove_prefix(end + 1);
    return true;
  }
  bool at_end() const { return rest_.empty(); }
  std::size_t number() const { return number_; }
  std::size_t bytes_left() const { return rest_.size(); }

 private:
  std::string_view rest_;
  std::size_t number_ = 0;
};

// The line that holds byte `offset` of `text`.
std::size_t line_holding(std::string_view text, std::size_t offset) {
  std::size_t line = 1;
  for (std::size_t i = 0; i < offset; ++i) {
    line += text[i] == '\n' ? 1 : 0;
  }
  return line;
}

// The number of a "<word> <decimal>" line.
std::optional<std::uint64_t> parse_counted_line(std::string_view line, std::string_view word) {
  if (line.size() <= word.size() || line.substr(0, word.size()) != word ||
      line[word.size()] != ' ') {
    return std::nullopt;
  }
  return parse_decimal(line.substr(word.size() + 1), kLargestNumber);
}

std::optional<unsigned> parse_mode(std::string_view text) {
  if (text.size() != kModeDigits) {
    return std::nullopt;
  }
  unsigned mode = 0;
  for (const char c : text) {
    if (c < '0' || c > '7') {
      return std::nullopt;
    }
    mode = mode * 8 + static_cast<unsigned>(c - '0');
  }
  return mode;
}

std::optional<unsigned> parse_method(std::string_view text) {
  const auto method = parse_decimal(text, kZipMethodZstandard);
  if (!method || (*method != kMethodStored && *method != kZipMethodDeflated &&
                  *method != kZipMethodZstandard)) {
    return std::nullopt;
  }
  return static_cast<unsigned>(*method);
}

std::optional<std::uint32_t> parse_crc32(std::string_view text) {
  if (text.size() != kCrc32Digits) {
    return std::nullopt;
  }
  std::uint32_t crc = 0;
  for (const char c : text) {
    std::uint32_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<std::uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<std::uint32_t>(c - 'a' + 10);
    } else {
      return std::nullopt;
    }
    crc = crc << 4 | digit;
  }
  return crc;
}

std::optional<IndexEntry::Kind> parse_kind(std::string_view text) {
  if (text == kFileWord) {
    return IndexEntry::Kind::kFile;
  }
  if (text == kFolderWord) {
    return IndexEntry::Kind::kFolder;
  }
  return std::nullopt;
}

const FileHash& hash_of_no_bytes() {
  static const FileHash hash = FileHasher().finish().hash;
  return hash;
}

// A folder is only its name and mode: apart from where its header sits and
// who may enter it, it holds nothing.
bool is_bare_folder(const IndexEntry& entry) {
  return entry.compressed == 0 && entry.method == kMethodStored && entry.crc32 == 0 &&
         entry.size == 0 && entry.hash == hash_of_no_bytes();
}

std::optional<IndexEntry> parse_entry_line(std::string_view line) {
  std::string_view fields[kFieldsBeforeName];
  if (!take_index_fields(line, fields)) {
    return std::nullopt;
  }
  const auto kind = parse_kind(fields[0]);
  const auto mode = parse_mode(fields[1]);
  const auto offset = parse_decimal(fields[2], kLargestNumber);
  const auto compressed = parse_decimal(fields[3], kLargestNumber);
  const auto method = parse_method(fields[4]);
  const auto crc32 = parse_crc32(fields[5]);
  const auto size = parse_decimal(fields[6], kLargestNumber);
  const auto hash = parse_file_hash(fields[7]);
  if (!kind || !mode || !offset || !compressed || !method || !crc32 || !size || !hash ||
      entry_name_fault(line)) {
    return std::nullopt;
  }
  IndexEntry entry;
  entry.name = std::string(line);
  entry.kind = *kind;
  entry.mode = *mode;
  entry.offset = *offset;
  entry.compressed = *compressed;
  entry.method = *method;
  entry.crc32 = *crc32;
  entry.size = *size;
  entry.hash = *hash;
  const bool named_as_folder = line.back() == '/';
  if (named_as_folder != entry.is_folder() || (entry.is_folder() && !is_bare_folder(entry))) {
    return std::nullopt;
  }
  return entry;
}

// The name as Windows compares it with the others of its folder: a folder's
// closing "/" dropped (a file "a" and a folder "a/" are one place) and ASCII
// letters in lower case. Only ASCII is folded: NTFS folds the rest through
// the upcase table written on each volume when it was formatted, which
// differs between Windows versions, so no fold here could match every volume;
// ASCII is the part on which they all agree, and the part the package's
// names are written in.
std::string comparison_key(std::string_view name) {
  if (!name.empty() && name.back() == '/') {
    name.remove_suffix(1);
  }
  std::string key(name);
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return key;
}

PackageIndexParse refuse(std::size_t line) {
  PackageIndexParse result;
  result.bad_line = line;
  return result;
}

void append_octal_mode(std::string& text, unsigned mode) {
  for (std::size_t i = kModeDigits; i-- > 0;) {
    text += static_cast<char>('0' + ((mode >> (3 * i)) & 7u));
  }
}

void append_crc32(std::string& text, std::uint32_t crc) {
  constexpr const char* kDigits = "0123456789abcdef";
  for (std::size_t i = kCrc32Digits; i-- > 0;) {
    text += kDigits[(crc >> (4 * i)) & 0xFu];
  }
}

// The "patches" line and the patch lines after the entries; false when one
// is refused, `lines` then at that line.
bool read_patches(Lines& lines, PackageIndex& index) {
  std::string_view line;
  const auto count = lines.next(line) ? parse_counted_line(line, kPatchesWord) : std::nullopt;
  if (!count || *count == 0) {
    return false;
  }
  PatchLineReader reader(index);
  for (std::uint64_t i = 0; i < *count; ++i) {
    std::optional<IndexPatch> patch = lines.next(line) ? reader.read(line) : std::nullopt;
    if (!patch) {
      return false;
    }
    index.patches.push_back(*patch);
  }
  return true;
}

}  // namespace

PackageIndexParse parse_package_index(std::string_view text) {
  if (text.size() > kPackageIndexMaxBytes) {
    return refuse(line_holding(text, kPackageIndexMaxBytes));
  }
  Lines lines(text);
  std::string_view line;
  if (!lines.next(line) || (line != kPackageIndexFormatLine && line != kPatchedIndexFormatLine)) {
    return refuse(lines.number());
  }
  const bool with_patches = line == kPatchedIndexFormatLine;
  const auto unpacked = lines.next(line) ? parse_counted_line(line, kUnpackedWord) : std::nullopt;
  if (!unpacked) {
    return refuse(lines.number());
  }
  const auto count = lines.next(line) ? parse_counted_line(line, kEntriesWord) : std::nullopt;
  if (!count || *count == 0) {
    return refuse(lines.number());
  }
  const std::size_t unpacked_line = 2;

  PackageIndexParse result;
  result.index.unpacked = *unpacked;
  // The count is only a claim until the lines are read: room for no more
  // entries than the text can hold.
  const std::size_t expected = static_cast<std::size_t>(
      std::min<std::uint64_t>(*count, lines.bytes_left() / kShortestEntryLine + 1));
  result.index.entries.reserve(expected);
  std::unordered_set<std::string> keys;
  keys.reserve(expected);
  std::uint64_t sum = 0;
  bool sum_too_large = false;
  for (std::uint64_t i = 0; i < *count; ++i) {
    if (!lines.next(line)) {
      return refuse(lines.number());
    }
    auto entry = parse_entry_line(line);
    const bool rises = entry && (result.index.entries.empty() ||
                                 entry->offset > result.index.entries.back().offset);
    if (!rises || !keys.insert(comparison_key(entry->name)).second) {
      return refuse(lines.number());
    }
    sum_too_large = sum_too_large || entry->size > kLargestNumber - sum;
    sum += sum_too_large ? 0 : entry->size;
    result.index.entries.push_back(std::move(*entry));
  }
  if (with_patches && !read_patches(lines, result.index)) {
    return refuse(lines.number());
  }
  if (!lines.at_end()) {
    return refuse(lines.number() + 1);
  }
  if (sum_too_large || sum != *unpacked) {
    return refuse(unpacked_line);
  }
  return result;
}

std::string format_package_index(const PackageIndex& index) {
  std::string text;
  text.reserve(64 + index.entries.size() * (kShortestEntryLine + 48));
  text += index.patches.empty() ? kPackageIndexFormatLine : kPatchedIndexFormatLine;
  text += '\n';
  text += std::string(kUnpackedWord) + " " + std::to_string(index.unpacked) + "\n";
  text += std::string(kEntriesWord) + " " + std::to_string(index.entries.size()) + "\n";
  for (const IndexEntry& entry : index.entries) {
    text += entry.is_folder() ? kFolderWord : kFileWord;
    text += ' ';
    append_octal_mode(text, entry.mode);
    text += ' ' + std::to_string(entry.offset) + ' ' + std::to_string(entry.compressed) + ' ' +
            std::to_string(entry.method) + ' ';
    append_crc32(text, entry.crc32);
    text += ' ' + std::to_string(entry.size) + ' ' + file_hash_hex(entry.hash) + ' ';
    text += entry.name;
    text += '\n';
  }
  if (!index.patches.empty()) {
    append_patch_lines(text, index);
  }
  return text;
}

}  // namespace launcher
