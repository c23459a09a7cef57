#include "entry_unpack.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <system_error>
#include <type_traits>
#include <utility>

#include "archive_entry_rules.h"
#include "archive_layout.h"
#include "platform/platform.h"
#include "util/file_stream.h"
#include "util/utf8_path.h"
#include "zip_local_header.h"

namespace launcher {

namespace {

namespace fs = std::filesystem;

// Small enough that a stop is seen within a few milliseconds, large enough
// that the hash and the disk get long runs.
constexpr std::size_t kInputBlockBytes = 256 * 1024;
constexpr std::size_t kOutputBlockBytes = 256 * 1024;
// What may follow the last entry's data before the central directory: its
// data descriptor, with or without its signature, with 32 or 64-bit sizes.
constexpr std::size_t kTailBytes = 4 + 4 + 16 + 4;

std::string entry_named(const IndexEntry& line) {
  return "entry \"" + line.name + "\"";
}

EntryUnpacked ended(EntryUnpacked::End end, std::string fault = {}) {
  EntryUnpacked result;
  result.end = end;
  result.fault = std::move(fault);
  return result;
}

EntryUnpacked differs(std::string why) {
  return ended(EntryUnpacked::End::kDiffers, std::move(why));
}

// What a read that did not give its bytes means for the entry: bytes the
// archive does not have are the archive's fault.
EntryUnpacked not_read(ArchiveBytes::Got got, const IndexEntry& line, const char* outside) {
  switch (got) {
    case ArchiveBytes::Got::kOutside:
      return differs(layout_fault_at(line, outside));
    case ArchiveBytes::Got::kStopped:
      return ended(EntryUnpacked::End::kStopped);
    default:
      return ended(EntryUnpacked::End::kFailed, entry_named(line) + " cannot be read");
  }
}

std::uint32_t u32_at(const unsigned char* at) {
  return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
         static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

// Where the entry's bytes go as they come out: a file, or the version
// file's content held back; each piece counted, hashed and held to the
// line's size first.
struct Sink {
  const IndexEntry& line;
  const std::atomic<bool>& stop;
  FileHasher& hasher;
  util::FileStream file;
  std::optional<std::string> held;
  std::uint32_t crc;
  std::optional<EntryUnpacked> fault;

  bool take(const unsigned char* data, std::size_t size) {
    // One block of input may inflate to a thousand times its size.
    if (stop.load(std::memory_order_relaxed)) {
      fault = ended(EntryUnpacked::End::kStopped);
      return false;
    }
    if (size > line.size - hasher.size()) {
      fault = differs(entry_named(line) + " grows beyond the index's " + std::to_string(line.size) +
                      " bytes");
      return false;
    }
    hasher.update(data, size);
    // libdeflate's CRC-32 folds with the processor's carry-less multiply,
    // several times as fast as zlib's.
    crc = libdeflate_crc32(crc, data, size);
    if (held) {
      held->append(reinterpret_cast<const char*>(data), size);
    } else if (std::fwrite(data, 1, size, file.get()) != size) {
      fault = ended(EntryUnpacked::End::kFailed, entry_named(line) + " cannot be written");
      return false;
    }
    return true;
  }
};

// One piece of a compressed entry's data through its decoder, the deflate
// stream's or the Zstandard frame's: both end, or fail, alike.
enum class Decoded { kMore, kEnd, kBad, kStopped };

template <typename Decoder>
Decoded decode_with(Decoder& decoder, const unsigned char* input, std::size_t size,
                    std::vector<unsigned char>& output, Sink& sink, std::size_t& left_over) {
  using Step = typename Decoder::Step;
  const auto take = [&sink](const unsigned char* out, std::size_t made) {
    return sink.take(out, made);
  };
  Step step = Step::kBad;
  if constexpr (std::is_same_v<Decoder, ZstdFrame>) {
    step = decoder.decompress(input, size, output.data(), output.size(), take, left_over);
  } else {
    step = decoder.inflate(input, size, output.data(), output.size(), take, left_over);
  }
  switch (step) {
    case Step::kMore:
      return Decoded::kMore;
    case Step::kEnd:
      return Decoded::kEnd;
    case Step::kStopped:
      return Decoded::kStopped;
    default:
      return Decoded::kBad;
  }
}

// Reads the local header at the line's offset and holds it to the line:
// nothing when it is the line's.
std::optional<EntryUnpacked> read_local_header(const IndexEntry& line, ArchiveBytes& source,
                                               const std::atomic<bool>& stop,
                                               ZipLocalHeader& header) {
  std::array<unsigned char, kZipLocalHeaderBytes> fixed{};
  ArchiveBytes::Got got = source.read(line.offset, fixed.data(), fixed.size(), stop);
  if (got != ArchiveBytes::Got::kThere)
    return not_read(got, line, "the archive ends before it");
  parse_local_header_fixed(fixed.data(), header);
  if (!header.has_signature())
    return differs(*local_header_fault(header, line));
  std::vector<unsigned char> rest(header.variable_bytes());
  got = source.read(line.offset + kZipLocalHeaderBytes, rest.data(), rest.size(), stop);
  if (got != ArchiveBytes::Got::kThere)
    return not_read(got, line, "the archive ends within its local header");
  if (parse_local_header_rest(rest.data(), header) != ZipHeaderRest::kSound)
    return differs(layout_fault_at(line, "the local header's extra fields are malformed"));
  if (std::optional<std::string> fault = local_header_fault(header, line))
    return differs(std::move(*fault));
  return std::nullopt;
}

// After the last entry of the archive comes its central directory; an entry
// there that the index does not list makes the archive differ from it.
// Nothing when the directory follows.
std::optional<EntryUnpacked> directory_follows(const IndexEntry& line, const ZipLocalHeader& header,
                                               std::uint64_t data_start, ArchiveBytes& source,
                                               const std::atomic<bool>& stop) {
  const char* const no_directory =
      "the index's last entry is not followed by the central directory";
  std::array<unsigned char, kTailBytes> tail{};
  const ArchiveBytes::Got got =
      source.read(data_start + line.compressed, tail.data(), tail.size(), stop);
  if (got != ArchiveBytes::Got::kThere)
    return not_read(got, line, no_directory);
  // With a data descriptor, the directory follows it: 12 or 16 bytes with
  // 32-bit sizes, 20 or 24 with 64-bit ones.
  std::size_t at = 0;
  if (header.has_data_descriptor())
    at = u32_at(tail.data()) == kZipDataDescriptorSignature ? 16 : 12;
  if (u32_at(tail.data() + at) == kZipCentralHeaderSignature ||
      (header.has_data_descriptor() && u32_at(tail.data() + at + 8) == kZipCentralHeaderSignature))
    return std::nullopt;
  return differs(layout_fault_at(line, no_directory));
}

// When the entry was last changed, as its header says: the extended
// timestamp where it has one, else its DOS time, which is local time.
std::optional<std::int64_t> modified_time(const ZipLocalHeader& header) {
  if (header.modified)
    return header.modified;
  std::tm local{};
  local.tm_year = ((header.dos_date >> 9) & 0x7F) + 80;
  local.tm_mon = ((header.dos_date >> 5) & 0x0F) - 1;
  local.tm_mday = header.dos_date & 0x1F;
  local.tm_hour = (header.dos_time >> 11) & 0x1F;
  local.tm_min = (header.dos_time >> 5) & 0x3F;
  local.tm_sec = (header.dos_time & 0x1F) * 2;
  local.tm_isdst = -1;
  if (local.tm_mon < 0 || local.tm_mday == 0)
    return std::nullopt;
  const std::time_t seconds = std::mktime(&local);
  if (seconds == static_cast<std::time_t>(-1))
    return std::nullopt;
  return static_cast<std::int64_t>(seconds);
}

}  // namespace

EntryUnpacker::EntryUnpacker() : input_(kInputBlockBytes), output_(kOutputBlockBytes) {}

EntryUnpacked EntryUnpacker::unpack(const IndexEntry& line, ArchiveBytes& source,
                                    const fs::path& folder, bool last_of_archive,
                                    const std::atomic<bool>& stop) {
  ZipLocalHeader header;
  if (std::optional<EntryUnpacked> refused = read_local_header(line, source, stop, header))
    return std::move(*refused);

  const fs::path path = folder / util::utf8_path(line.name);
  std::error_code error;
  const std::uint32_t no_bytes_crc = 0;
  Sink sink{line, stop, hasher_, nullptr, std::nullopt, no_bytes_crc, std::nullopt};
  if (line.is_folder()) {
    fs::create_directories(path, error);
    if (error)
      return ended(EntryUnpacked::End::kFailed, entry_named(line) + " cannot be made");
  } else {
    if (is_installed_version_entry(line.name)) {
      sink.held.emplace();
    } else {
      fs::create_directories(path.parent_path(), error);
      sink.file.reset(platform::create_new_file(util::utf8_text(path).c_str()));
      if (!sink.file)
        return ended(EntryUnpacked::End::kFailed, entry_named(line) + " cannot be made");
    }
  }

  // The data, block by block; a compressed entry's stream or frame must end
  // with it.
  hasher_.finish();  // starts afresh
  const bool stored = line.method == kZipMethodStored;
  const bool zstd = line.method == kZipMethodZstandard;
  const char* const stream_word = zstd ? "Zstandard frame" : "deflate stream";
  bool stream_ended = stored || line.compressed == 0;
  if (!stored && !(zstd ? zstd_.restart() : inflate_.restart(line.compressed, line.size)))
    return ended(EntryUnpacked::End::kFailed, entry_named(line) + ": no memory to decompress it");
  const std::uint64_t data_start = line.offset + header.bytes_before_data();
  std::uint64_t done = 0;
  while (done < line.compressed) {
    if (stop.load(std::memory_order_relaxed))
      return ended(EntryUnpacked::End::kStopped);
    const std::size_t size =
        static_cast<std::size_t>(std::min<std::uint64_t>(line.compressed - done, input_.size()));
    const ArchiveBytes::Got got = source.read(data_start + done, input_.data(), size, stop);
    if (got != ArchiveBytes::Got::kThere)
      return not_read(got, line, "the archive ends within its data");
    done += size;
    if (stored) {
      if (!sink.take(input_.data(), size))
        return std::move(*sink.fault);
      continue;
    }
    if (stream_ended)
      return differs(entry_named(line) + " holds more data than its " + stream_word);
    std::size_t left_over = 0;
    const Decoded step = zstd
                             ? decode_with(zstd_, input_.data(), size, output_, sink, left_over)
                             : decode_with(inflate_, input_.data(), size, output_, sink, left_over);
    if (step == Decoded::kStopped)
      return std::move(*sink.fault);
    if (step == Decoded::kBad)
      return differs(entry_named(line) +
                     (zstd ? " cannot be decompressed" : " cannot be inflated"));
    if (step == Decoded::kEnd) {
      if (left_over > 0)
        return differs(entry_named(line) + " holds more data than its " + stream_word);
      stream_ended = true;
    }
  }
  if (!stream_ended)
    return differs(entry_named(line) + " cannot be read to its end");

  const FileDigest digest = hasher_.finish();
  if (digest.size != line.size) {
    return differs(entry_named(line) + " holds " + std::to_string(digest.size) +
                   " bytes, the index " + std::to_string(line.size));
  }
  if (sink.crc != line.crc32 || digest.hash != line.hash)
    return differs(entry_named(line) + " is not the one the index lists");

  if (last_of_archive) {
    if (std::optional<EntryUnpacked> refused =
            directory_follows(line, header, data_start, source, stop))
      return std::move(*refused);
  }

  EntryUnpacked result = ended(EntryUnpacked::End::kStaged);
  if (sink.held) {
    result.version = std::move(sink.held);
  } else if (sink.file) {
    if (!util::close_checked(std::move(sink.file)))
      return ended(EntryUnpacked::End::kFailed, entry_named(line) + " cannot be written");
    // The package's own times, as any unpacking gives them; a time that
    // cannot be set harms nothing.
    if (std::optional<std::int64_t> modified = modified_time(header))
      platform::set_modified_time(util::utf8_text(path).c_str(), *modified);
    // The disk may write it back while the rest is staged, so that the flush
    // before the version file finds little left to do.
    platform::start_write_back(util::utf8_text(path).c_str());
  }
  return result;
}

}  // namespace launcher
