/*
 * Builds a zip archive front to back: a local header and its data for each entry, then the central
 * directory and the end records. Adding a file writes a provisional header and the data, then goes
 * back to fill the header in once the method, sizes and CRC-32 are known. Data that compression
 * fails to shrink is cut off and written again from its source as stored. The index entries
 * gathered in entries_ feed both finish() and index(), so an entry is recorded only after its
 * header is final.
 */
#include "zip_writer.h"

#include <fstream>
#include <vector>

#include "zip_format.h"
#include "zip_headers.h"

namespace publish {
namespace {

constexpr unsigned kExecutableMode = 0755;
constexpr unsigned kPlainMode = 0644;
constexpr std::size_t kChunkSize = 256 * 1024;

// A read that meets the end of the file fails the stream but still reports what it got, so the
// tail goes out before the loop ends: 600 KiB gives pieces of 256, 256 and 88 KiB. The file is
// opened anew on each call, which lets store_instead() run the same source a second time.
void stream_file(const std::filesystem::path& source, EntryDataWriter& data) {
  std::ifstream in(source, std::ios::binary);
  if (!in) {
    throw PublishError("Cannot read " + source.string() + ".");
  }
  std::vector<char> chunk(kChunkSize);
  while (in) {
    in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    data.add(chunk.data(), static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) {
    throw PublishError("Cannot read " + source.string() + " whole.");
  }
}

// The method and compressed size are left out because they differ between the two passes; what is
// compared depends on the unpacked bytes alone.
bool same_bytes(const EntryData& a, const EntryData& b) {
  return a.size == b.size && a.crc32 == b.crc32 && a.hash == b.hash;
}

}  // namespace

ZipWriter::ZipWriter(const std::filesystem::path& file, Compression compression, unsigned workers)
    : out_(file), compression_(compression), workers_(workers) {}

void ZipWriter::add_folder(const std::string& name) {
  launcher::IndexEntry entry;
  entry.name = name + "/";
  entry.kind = launcher::IndexEntry::Kind::kFolder;
  entry.mode = zip::kFolderPermissions;
  entry.offset = out_.position();
  entry.method = zip::kMethodStored;
  // A folder has no data, so its hash is that of zero bytes and its header is final at once, with
  // nothing to overwrite later.
  entry.hash = launcher::FileHasher().finish().hash;
  out_.append(zip::local_header(entry));
  entries_.push_back(entry);
}

void ZipWriter::add_file(const std::string& name, const std::filesystem::path& source,
                         bool executable) {
  std::error_code error;
  const auto size = std::filesystem::file_size(source, error);
  if (error) {
    throw PublishError("Cannot read " + source.string() + ": " + error.message() + ".");
  }
  add_data_entry(
      name, executable ? kExecutableMode : kPlainMode, size,
      [&source](EntryDataWriter& data) { stream_file(source, data); }, source.string());
}

void ZipWriter::add_made_file(const std::string& name, const std::filesystem::path& source,
                              bool executable, const ZstdFrameOfFile& made) {
  launcher::IndexEntry entry;
  entry.name = name;
  entry.mode = executable ? kExecutableMode : kPlainMode;
  entry.offset = out_.position();
  entry.size = made.data.size;
  out_.append(zip::local_header(entry));
  const std::uint64_t data_start = out_.position();
  out_.append(made.frame);
  EntryData data = made.data;
  // Equality also means stored, since such a frame gains nothing; an empty file therefore always
  // ends up here. Only this branch opens the source again.
  if (data.compressed >= data.size) {
    data = store_instead(
        data_start, data, [&source](EntryDataWriter& stored) { stream_file(source, stored); },
        source.string());
  }
  finish_entry(entry, data, made.data.size, source.string());
}

void ZipWriter::add_text(const std::string& name, const std::string& content) {
  add_data_entry(
      name, kPlainMode, content.size(),
      [&content](EntryDataWriter& data) { data.add(content.data(), content.size()); },
      "the text of " + name);
}

void ZipWriter::finish() {
  // Must be taken before the first central record goes out: the end records point here, and the
  // directory's size is the distance moved since.
  const std::uint64_t directory_offset = out_.position();
  for (const launcher::IndexEntry& entry : entries_) {
    out_.append(zip::central_header(entry));
  }
  const std::uint64_t directory_size = out_.position() - directory_offset;
  out_.append(zip::end_records(entries_.size(), directory_offset, directory_size));
  out_.close();
}

launcher::PackageIndex ZipWriter::index() const {
  launcher::PackageIndex index;
  index.entries = entries_;
  for (const launcher::IndexEntry& entry : entries_) {
    index.unpacked += entry.size;
  }
  return index;
}

void ZipWriter::add_data_entry(const std::string& name, unsigned mode, std::uint64_t size,
                               const DataSource& source, const std::string& shown_source) {
  launcher::IndexEntry entry;
  entry.name = name;
  entry.mode = mode;
  entry.offset = out_.position();
  entry.size = size;
  // A stand-in of the same length; the real one follows the data.
  out_.append(zip::local_header(entry));
  const std::uint64_t data_start = out_.position();
  const unsigned method =
      compression_ == Compression::kZstd ? zip::kMethodZstandard : zip::kMethodDeflated;
  EntryData data = write_data(method, source, size);
  // For 100 bytes of input, a result of 99 is kept and one of 100 or 120 is replaced by the stored
  // bytes.
  if (data.compressed >= data.size) {
    data = store_instead(data_start, data, source, shown_source);
  }
  finish_entry(entry, data, size, shown_source);
}

EntryData ZipWriter::store_instead(std::uint64_t data_start, const EntryData& compressed,
                                   const DataSource& source, const std::string& shown_source) {
  // Compressing does not pay here: store the bytes as they are instead.
  out_.truncate(data_start);
  // The source runs a second time here, so a file altered between the passes shows up as a
  // different size, CRC-32 or hash and throws.
  const EntryData stored = write_data(zip::kMethodStored, source, compressed.size);
  if (!same_bytes(stored, compressed)) {
    throw PublishError("Cannot read " + shown_source + " twice alike (did it change meanwhile?).");
  }
  return stored;
}

void ZipWriter::finish_entry(launcher::IndexEntry entry, const EntryData& data, std::uint64_t size,
                             const std::string& shown_source) {
  // The provisional header was built from `size`, and its length depends on the size class.
  // Checking before the overwrite keeps a header of another length from running into the data, and
  // a failed entry never reaches entries_.
  if (data.size != size) {
    throw PublishError("Cannot read " + shown_source + " whole (did it change meanwhile?).");
  }
  entry.method = data.method;
  entry.compressed = data.compressed;
  entry.crc32 = data.crc32;
  entry.hash = data.hash;
  out_.overwrite(entry.offset, zip::local_header(entry));
  entries_.push_back(entry);
}

EntryData ZipWriter::write_data(unsigned method, const DataSource& source, std::uint64_t size) {
  EntryDataWriter data(out_, method, size, workers_);
  source(data);
  return data.finish();
}

}  // namespace publish
