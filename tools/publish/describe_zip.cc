/*
 * Builds a package index by comparing two readings of one archive: the records from
 * read_zip_directory and what libarchive gives back. describe_zip takes the declared entries in
 * order and calls read_next for each, then expect_end. These calls share the libarchive reader,
 * which moves forward only, so its position has to stay in step with the declared list. Offsets,
 * methods and sizes come from the records, the hash from the bytes read, and a disagreement
 * between the two readings throws instead of giving a partial index.
 */
#include "describe_zip.h"

#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include <array>
#include <cstdio>
#include <memory>

#include "platform/archive_names.h"
#include "publish_error.h"
#include "zip_directory.h"
#include "zip_format.h"

namespace publish {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kReadBlock = 256 * 1024;

// Frees the reader on each way out, including a throw from Description's constructor, since the
// member is complete by then.
struct ReaderFree {
  void operator()(archive* reader) const { archive_read_free(reader); }
};
using Reader = std::unique_ptr<archive, ReaderFree>;

std::string hex32(std::uint32_t value) {
  // Eight digits and the terminating zero: 255 becomes "000000ff".
  std::array<char, 9> text{};
  std::snprintf(text.data(), text.size(), "%08x", value);
  return text.data();
}

class Description {
 public:
  explicit Description(const fs::path& archive) : archive_(archive), reader_(archive_read_new()) {
    if (!reader_ || archive_read_support_format_zip_seekable(reader_.get()) != ARCHIVE_OK ||
        archive_read_open_filename(reader_.get(), archive.string().c_str(), kReadBlock) !=
            ARCHIVE_OK) {
      fail_archive("cannot be opened by libarchive");
    }
  }

  // Must be called once for each declared entry, in order, because it advances the reader by one
  // header.
  launcher::IndexEntry read_next(const ZipDirectoryEntry& declared) {
    archive_entry* header = nullptr;
    const int status = archive_read_next_header(reader_.get(), &header);
    // libarchive's codes fall as they get worse, so a warning still passes here while a failed or
    // fatal status does not.
    if (status < ARCHIVE_WARN) {
      fail(declared, "cannot be read by libarchive: " + cause());
    }
    const std::string read_name = platform::entry_path(header);
    // Without this test a difference in order would attach another entry's bytes and hash to this
    // name.
    if (declared.name != read_name) {
      fail(declared, "is read by libarchive as \"" + read_name + "\" in its place");
    }
    launcher::IndexEntry entry;
    entry.name = declared.name;
    entry.offset = declared.offset;
    entry.method = declared.method;
    entry.compressed = declared.compressed;
    entry.crc32 = declared.crc32;
    entry.size = declared.size;
    entry.kind = kind_of(declared, archive_entry_filetype(header));
    const unsigned mode = mode_of(declared, archive_entry_perm(header));
    entry.mode = mode;
    // The data belongs to the header read last, so it has to be consumed before the next call
    // moves on.
    read_bytes(declared, entry);
    return entry;
  }

  void expect_end() {
    archive_entry* header = nullptr;
    // Anything but the end of the archive is refused, a read error included.
    if (archive_read_next_header(reader_.get(), &header) != ARCHIVE_EOF) {
      throw PublishError("The archive " + archive_.string() +
                         " holds more entries for libarchive than its central directory lists.");
    }
  }

 private:
  launcher::IndexEntry::Kind kind_of(const ZipDirectoryEntry& declared, unsigned read_type) const {
    const bool folder_name = !declared.name.empty() && declared.name.back() == '/';
    // The type comes from the Unix mode where the archive keeps one, otherwise from libarchive.
    // The link test below looks at both, so either source is enough to refuse the entry.
    const unsigned type = declared.unix_mode ? (*declared.unix_mode & zip::kTypeMask) : read_type;
    if (type == zip::kLinkType || read_type == zip::kLinkType) {
      fail(declared, "is a symbolic link, which a package index cannot describe");
    }
    // Name and type must agree in both directions: "docs/" needs the folder type, and "docs" must
    // not have it. A mode without type bits counts as no folder, so it suits "a.txt" but not
    // "docs/".
    if (folder_name != (type == zip::kFolderType)) {
      fail(declared, folder_name ? "ends in \"/\" but is no folder"
                                 : "is a folder whose name does not end in \"/\"");
    }
    if (folder_name && (declared.size != 0 || declared.compressed != 0)) {
      fail(declared, "is a folder that holds bytes");
    }
    return folder_name ? launcher::IndexEntry::Kind::kFolder : launcher::IndexEntry::Kind::kFile;
  }

  // With no Unix mode kept there is nothing to compare, and libarchive's permissions are taken as
  // they are.
  unsigned mode_of(const ZipDirectoryEntry& declared, unsigned read_permissions) const {
    if (!declared.unix_mode) {
      return read_permissions & zip::kPermissionMask;
    }
    const unsigned permissions = *declared.unix_mode & zip::kPermissionMask;
    if (permissions != (read_permissions & zip::kPermissionMask)) {
      fail(declared, "has its mode read back by libarchive as another one");
    }
    return permissions;
  }

  void read_bytes(const ZipDirectoryEntry& declared, launcher::IndexEntry& entry) {
    launcher::FileHasher hasher;
    auto crc = static_cast<std::uint32_t>(::crc32(0, Z_NULL, 0));
    std::array<char, 64 * 1024> block;
    la_ssize_t got = 0;
    // The loop ends at 0 for the end of the data or below 0 for an error, which is told apart
    // afterwards. A folder or empty file skips the body and must therefore be declared with size 0
    // and CRC-32 0.
    while ((got = archive_read_data(reader_.get(), block.data(), block.size())) > 0) {
      const auto size = static_cast<std::size_t>(got);
      hasher.update(block.data(), size);
      crc = static_cast<std::uint32_t>(
          ::crc32(crc, reinterpret_cast<const Bytef*>(block.data()), static_cast<uInt>(size)));
    }
    if (got < 0) {
      fail(declared, "cannot be read back: " + cause());
    }
    const launcher::FileDigest digest = hasher.finish();
    if (digest.size != declared.size || crc != declared.crc32) {
      fail(declared, "reads back as " + std::to_string(digest.size) + " bytes with CRC-32 " +
                         hex32(crc) + ", where its headers say " + std::to_string(declared.size) +
                         " bytes with CRC-32 " + hex32(declared.crc32));
    }
    // Set only after size and CRC-32 have matched, so the index never gets the hash of bytes that
    // contradict the records.
    entry.hash = digest.hash;
  }

  std::string cause() const {
    // libarchive gives a null pointer when it has recorded no error text, and a std::string must
    // not be built from that.
    const char* text = archive_error_string(reader_.get());
    return text ? text : "unknown error";
  }

  [[noreturn]] void fail(const ZipDirectoryEntry& entry, const std::string& what) const {
    throw PublishError("The entry \"" + entry.name + "\" of " + archive_.string() + " " + what +
                       ".");
  }

  [[noreturn]] void fail_archive(const std::string& what) const {
    throw PublishError("The archive " + archive_.string() + " " + what + ": " + cause() + ".");
  }

  fs::path archive_;
  // Before the reader: names stay UTF-8 from its opening to its end.
  platform::Utf8Names utf8_names_;
  Reader reader_;
};

}  // namespace

launcher::PackageIndex describe_zip(const fs::path& archive, DataDescriptors descriptors) {
  const std::vector<ZipDirectoryEntry> declared = read_zip_directory(archive);
  // Settled for the whole archive before libarchive opens it, so a refusal costs no reading of
  // entry data.
  for (const ZipDirectoryEntry& entry : declared) {
    if (entry.data_descriptor && descriptors == DataDescriptors::kRefused) {
      throw PublishError("The entry \"" + entry.name + "\" of " + archive.string() +
                         " has a data descriptor: its local header lacks its CRC-32 and sizes.");
    }
  }
  Description description(archive);
  launcher::PackageIndex index;
  for (const ZipDirectoryEntry& entry : declared) {
    index.entries.push_back(description.read_next(entry));
    // Adds up the declared sizes, which read_next has just confirmed; folders add 0.
    index.unpacked += index.entries.back().size;
  }
  description.expect_end();
  return index;
}

}  // namespace publish
