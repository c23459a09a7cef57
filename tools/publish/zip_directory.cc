/*
 * Lists the entries of a zip archive from its central directory and checks that the local headers
 * agree with it. The end record is searched for backwards from the file's end and gives the
 * directory's place, with a zip64 end record taking precedence. The directory is read whole and
 * parsed record by record, then sorted by offset, and each entry is compared with the header in
 * front of its data. ArchiveFile keeps reads within the file and Fields keeps parsing within the
 * bytes read, so a false length or offset ends in a PublishError.
 */
#include "zip_directory.h"

#include <algorithm>
#include <fstream>

#include "publish_error.h"
#include "zip_format.h"
#include "zip_local_header.h"

namespace publish {
namespace {

namespace fs = std::filesystem;

// The end record, its longest comment and a zip64 locator before it.
constexpr std::uint64_t kLongestTail = zip::kEndSize + 0xFFFF + zip::kZip64LocatorSize;

// Little-endian fields out of bytes already read, refusing to run past them.
class Fields {
 public:
  // `bytes` is kept by reference and must outlive this object; `what` is copied and begins the
  // error message.
  Fields(const std::string& bytes, std::size_t position, const std::string& what)
      : bytes_(bytes), position_(position), what_(what) {}

  // Goes from the last byte to the first, so the bytes 34 12 (hexadecimal) give 0x1234. A width
  // above 8 only moves the position usefully, as the upper bytes are shifted out of the value.
  std::uint64_t take(int width) {
    need(static_cast<std::size_t>(width));
    std::uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
      value = (value << 8) |
              static_cast<unsigned char>(bytes_[position_ + static_cast<std::size_t>(i)]);
    }
    position_ += static_cast<std::size_t>(width);
    return value;
  }
  std::uint16_t u16() { return static_cast<std::uint16_t>(take(2)); }
  std::uint32_t u32() { return static_cast<std::uint32_t>(take(4)); }
  std::uint64_t u64() { return take(8); }
  std::string text(std::size_t size) {
    need(size);
    std::string out = bytes_.substr(position_, size);
    position_ += size;
    return out;
  }
  std::size_t position() const { return position_; }
  bool done() const { return position_ >= bytes_.size(); }

 private:
  void need(std::size_t size) const {
    // Written as a subtraction because position plus size could wrap around; the first test keeps
    // the subtraction from going below zero.
    if (size > bytes_.size() || position_ > bytes_.size() - size) {
      throw PublishError(what_ + " runs past its end.");
    }
  }

  const std::string& bytes_;
  std::size_t position_;
  std::string what_;
};

class ArchiveFile {
 public:
  explicit ArchiveFile(const fs::path& path) : path_(path), in_(path, std::ios::binary) {
    std::error_code error;
    size_ = fs::file_size(path, error);
    if (!in_ || error) {
      throw PublishError("Cannot open the archive " + path.string() + ".");
    }
  }
  std::uint64_t size() const { return size_; }
  std::string read(std::uint64_t offset, std::uint64_t length) {
    // Offsets and lengths come from the archive and may be near the 64-bit limit, hence no sum in
    // the test. It also runs before the buffer is allocated, which bounds the allocation by the
    // file's size.
    if (offset > size_ || length > size_ - offset) {
      fail("ends before byte " + std::to_string(offset + length));
    }
    std::string bytes(static_cast<std::size_t>(length), '\0');
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(offset));
    in_.read(bytes.data(), static_cast<std::streamsize>(length));
    if (!in_) {
      fail("cannot be read at byte " + std::to_string(offset));
    }
    return bytes;
  }
  const fs::path& path() const { return path_; }
  [[noreturn]] void fail(const std::string& what) const {
    throw PublishError("The archive " + path_.string() + " " + what + ".");
  }

 private:
  fs::path path_;
  std::ifstream in_;
  std::uint64_t size_ = 0;
};

const unsigned char* bytes_of(const std::string& bytes) {
  return reinterpret_cast<const unsigned char*>(bytes.data());
}

struct Directory {
  std::uint64_t count = 0;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

// The 32-bit values of a header, widened from a zip64 extra field where
// they hold the marker; `offset` is absent from a local header.
struct Wide {
  std::uint64_t size = 0;
  std::uint64_t compressed = 0;
  std::uint64_t offset = 0;
};

// A zip64 field holds only the values whose 32-bit place has the marker, in the fixed order size,
// compressed size, offset. If size and offset are marked and the compressed size is 500, the first
// eight bytes are the size and the next eight the offset. Reading an unmarked value would shift
// those after it. Without a zip64 field the values stay as they are.
void widen(Wide& values, bool with_offset, const std::string& extras, const std::string& what) {
  Fields fields(extras, 0, what + "'s extra fields");
  while (!fields.done()) {
    const std::uint16_t id = fields.u16();
    const std::uint16_t length = fields.u16();
    const std::string data = fields.text(length);
    if (id != zip::kZip64ExtraId) {
      continue;
    }
    Fields wide(data, 0, what + "'s zip64 field");
    if (values.size == zip::kZip64Marker)
      values.size = wide.u64();
    if (values.compressed == zip::kZip64Marker)
      values.compressed = wide.u64();
    if (with_offset && values.offset == zip::kZip64Marker)
      values.offset = wide.u64();
    return;
  }
}

Directory read_end(ArchiveFile& file) {
  const std::uint64_t tail_length = std::min(file.size(), kLongestTail);
  const std::uint64_t tail_start = file.size() - tail_length;
  const std::string tail = file.read(tail_start, tail_length);
  // Starts one past the last possible place because the condition decrements before the body runs:
  // with a tail of 100 bytes and an end record of 22, `at` starts at 79 and the first place tried
  // is 78. A tail too short for a record skips the loop and reaches the failure below.
  for (std::size_t at = tail.size() >= zip::kEndSize ? tail.size() - zip::kEndSize + 1 : 0;
       at-- > 0;) {
    Fields end(tail, at, "the end record");
    if (end.u32() != zip::kEndSignature) {
      continue;
    }
    end.take(4);  // the disk numbers
    end.u16();
    Directory directory;
    directory.count = end.u16();
    directory.size = end.u32();
    directory.offset = end.u32();
    // A real end record's comment reaches exactly to the end of the file: at place 100 in a tail
    // of 132 bytes, a 22-byte record must announce a comment of 10.
    if (at + zip::kEndSize + end.u16() != tail.size()) {
      continue;  // the signature's bytes inside a comment
    }
    const std::uint64_t end_offset = tail_start + at;
    // The locator sits directly before the end record; an archive with fewer bytes there, such as
    // an empty one, cannot have it, and the subtraction would wrap.
    if (end_offset >= zip::kZip64LocatorSize) {
      const std::string locator_bytes =
          file.read(end_offset - zip::kZip64LocatorSize, zip::kZip64LocatorSize);
      Fields locator(locator_bytes, 0, "the zip64 locator");
      if (locator.u32() == zip::kZip64LocatorSignature) {
        // The number of the disk with the zip64 end record, read only to reach the offset behind
        // it.
        locator.u32();
        const std::string record_bytes = file.read(locator.u64(), zip::kZip64EndSize);
        Fields record(record_bytes, 0, "the zip64 end record");
        if (record.u32() != zip::kZip64EndSignature) {
          file.fail("has a zip64 locator that points at no zip64 end record");
        }
        // Skips 28 bytes in one call; the value is discarded. The three values after it replace
        // the 16-bit and 32-bit ones whenever a locator is present.
        record.take(8 + 2 + 2 + 4 + 4 + 8);  // size, versions, disks, this disk's count
        directory.count = record.u64();
        directory.size = record.u64();
        directory.offset = record.u64();
      }
    }
    return directory;
  }
  file.fail("has no end of central directory record (is it a zip archive?)");
}

// Consumes exactly one record, including its name, extra fields and comment, so that `fields`
// stands at the next record's signature afterwards.
ZipDirectoryEntry read_central_header(Fields& fields, const fs::path& archive) {
  if (fields.u32() != zip::kCentralHeaderSignature) {
    throw PublishError("The central directory of " + archive.string() +
                       " holds something that is not an entry's record.");
  }
  const std::uint16_t made_by = fields.u16();
  fields.u16();  // version needed
  const std::uint16_t flags = fields.u16();
  ZipDirectoryEntry entry;
  entry.method = fields.u16();
  fields.u32();  // time and date
  entry.crc32 = fields.u32();
  Wide wide;
  // Here the compressed size comes before the size, the reverse of their order in a zip64 field.
  wide.compressed = fields.u32();
  wide.size = fields.u32();
  const std::uint16_t name_length = fields.u16();
  const std::uint16_t extra_length = fields.u16();
  const std::uint16_t comment_length = fields.u16();
  fields.u16();  // disk
  fields.u16();  // internal attributes
  const std::uint32_t external = fields.u32();
  wide.offset = fields.u32();
  entry.name = fields.text(name_length);
  widen(wide, true, fields.text(extra_length), "the central record of \"" + entry.name + "\"");
  // Read only to move past the comment.
  fields.text(comment_length);
  entry.size = wide.size;
  entry.compressed = wide.compressed;
  entry.offset = wide.offset;
  entry.data_descriptor = (flags & zip::kFlagDataDescriptor) != 0;
  // The upper byte of "made by" names the host system, and only for Unix are the upper 16 bits of
  // the external attributes a file mode: 0x81A40000 gives 0x81A4, octal 100644, a plain file with
  // permissions 644. A mode of zero counts as none recorded.
  if ((made_by >> 8) == zip::kHostUnix && (external >> 16) != 0) {
    entry.unix_mode = external >> 16;
  }
  if ((flags & zip::kFlagEncrypted) != 0) {
    throw PublishError("The entry \"" + entry.name + "\" of " + archive.string() +
                       " is encrypted.");
  }
  if (entry.method != zip::kMethodStored && entry.method != zip::kMethodDeflated &&
      entry.method != zip::kMethodZstandard) {
    throw PublishError("The entry \"" + entry.name + "\" of " + archive.string() +
                       " uses the compression method " + std::to_string(entry.method) +
                       "; only stored, deflated and Zstandard entries can be described.");
  }
  return entry;
}

void check_local_header(ArchiveFile& file, const ZipDirectoryEntry& entry) {
  const std::string what = "the local header of \"" + entry.name + "\"";
  // Always throws, so the checks below may rely on the earlier ones having passed.
  const auto refuse = [&](const std::string& why) {
    throw PublishError("In " + file.path().string() + ", " + what + " at byte " +
                       std::to_string(entry.offset) + ": " + why + ".");
  };
  // Read in two steps: the fixed part tells how long the name and extra fields after it are.
  const std::string fixed = file.read(entry.offset, zip::kLocalHeaderSize);
  launcher::ZipLocalHeader header;
  launcher::parse_local_header_fixed(bytes_of(fixed), header);
  if (!header.has_signature()) {
    refuse("no local header signature");
  }
  const std::string rest = file.read(entry.offset + zip::kLocalHeaderSize, header.variable_bytes());
  const launcher::ZipHeaderRest extras = launcher::parse_local_header_rest(bytes_of(rest), header);
  if (header.name != entry.name) {
    refuse("the name \"" + header.name + "\" differs from the central directory's");
  }
  switch (extras) {
    case launcher::ZipHeaderRest::kExtraFieldsOverrun:
      throw PublishError(what + "'s extra fields runs past its end.");
    case launcher::ZipHeaderRest::kZip64FieldShort:
      throw PublishError(what + "'s zip64 field runs past its end.");
    case launcher::ZipHeaderRest::kSound:
      break;
  }
  if (header.method != entry.method) {
    refuse("method " + std::to_string(header.method) + " where the central directory says " +
           std::to_string(entry.method));
  }
  if (header.has_data_descriptor() != entry.data_descriptor) {
    refuse("the data descriptor flag differs from the central directory's");
  }
  // With a data descriptor, the CRC-32 and sizes follow the data and the local header may hold
  // zeros, so there is nothing here to compare.
  if (entry.data_descriptor) {
    return;
  }
  if (header.crc32 != entry.crc32 || header.compressed != entry.compressed ||
      header.size != entry.size) {
    refuse("CRC-32 or sizes differ from the central directory's");
  }
}

}  // namespace

std::vector<ZipDirectoryEntry> read_zip_directory(const fs::path& archive) {
  ArchiveFile file(archive);
  const Directory directory = read_end(file);
  const std::string records = file.read(directory.offset, directory.size);
  Fields fields(records, 0, "the central directory of " + archive.string());
  std::vector<ZipDirectoryEntry> entries;
  // The directory's size in bytes ends the loop, not the announced count, which is only compared
  // afterwards.
  while (!fields.done()) {
    entries.push_back(read_central_header(fields, archive));
  }
  if (entries.size() != directory.count) {
    file.fail("lists " + std::to_string(entries.size()) + " entries where its end record says " +
              std::to_string(directory.count));
  }
  // Sorting puts equal offsets side by side, so comparing each entry with the one before finds
  // every duplicate: 500, 0, 500 becomes 0, 500, 500 and fails at the third. The result is thus in
  // the order of the data in the file, whatever the directory's order.
  std::stable_sort(
      entries.begin(), entries.end(),
      [](const ZipDirectoryEntry& a, const ZipDirectoryEntry& b) { return a.offset < b.offset; });
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0 && entries[i].offset == entries[i - 1].offset) {
      file.fail("has two entries at byte " + std::to_string(entries[i].offset));
    }
    check_local_header(file, entries[i]);
  }
  return entries;
}

}  // namespace publish
