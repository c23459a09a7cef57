// Writes a zip archive whose bytes depend only on what is added to it, and
// whose every entry its package index (package_index.h) describes exactly.
//
// Contract: every entry gets the same fixed time, owner 0:0 and a mode of
// 0755 (folders and executables) or 0644 (other files), kept with the Unix
// host byte so that readers such as libarchive give it back; nothing of the
// machine, the clock, the time zone or the source files' own metadata
// reaches the archive, so the same entries added in the same order give a
// byte-identical file (with the same zlib and libzstd). Each file's data is
// one raw deflate stream or, with Compression::kZstd, one Zstandard frame
// (zstd_frames.h, on `workers` threads), or stored when that does not make
// it smaller, and is streamed from its source, so large game data never sits
// in memory. add_made_file() takes a file whose frame ZstdAhead already made
// (its source is read again only to store it). There
// are no data descriptors: each local header carries the entry's real CRC-32
// and sizes (filled in once the data is written), the same values as its
// central directory record; zip64 fields appear only where a size or offset
// needs them (zip_headers.h).
// Entry names are relative, "/"-separated, folders given without the
// trailing "/", which the archive adds. index() gives, for every entry
// written so far and in the archive's order, its index entry: the name as
// stored, kind, mode, local header offset, compressed size, method, CRC-32,
// size and file hash (file_hash.h) of its bytes.
// Every failure throws PublishError naming the archive and the cause; the
// archive file is then incomplete and is the caller's to remove.
#ifndef BRINDEL_TOOLS_PUBLISH_ZIP_WRITER_H_
#define BRINDEL_TOOLS_PUBLISH_ZIP_WRITER_H_

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "compression.h"
#include "entry_data.h"
#include "output_file.h"
#include "package_index.h"
#include "publish_error.h"
#include "zstd_frames.h"

namespace publish {

class ZipWriter {
 public:
  explicit ZipWriter(const std::filesystem::path& file,
                     Compression compression = Compression::kDeflate, unsigned workers = 1);

  void add_folder(const std::string& name);
  // Streams `source` into the entry.
  void add_file(const std::string& name, const std::filesystem::path& source, bool executable);
  void add_text(const std::string& name, const std::string& content);
  void add_made_file(const std::string& name, const std::filesystem::path& source, bool executable,
                     const ZstdFrameOfFile& made);

  // Writes the central directory. Without it the archive is unreadable, so
  // an archive is complete only once this has returned.
  void finish();

  launcher::PackageIndex index() const;

 private:
  // Gives the entry's bytes to the data writer it is handed.
  using DataSource = std::function<void(EntryDataWriter&)>;

  void add_data_entry(const std::string& name, unsigned mode, std::uint64_t size,
                      const DataSource& source, const std::string& shown_source);
  EntryData write_data(unsigned method, const DataSource& source, std::uint64_t size);
  // Stores the entry's bytes in place of the compressed ones written from
  // `data_start` on, which must be the same bytes.
  EntryData store_instead(std::uint64_t data_start, const EntryData& compressed,
                          const DataSource& source, const std::string& shown_source);
  // The local header at the entry's offset, with what the data gave.
  void finish_entry(launcher::IndexEntry entry, const EntryData& data, std::uint64_t size,
                    const std::string& shown_source);

  OutputFile out_;
  Compression compression_;
  unsigned workers_;
  std::vector<launcher::IndexEntry> entries_;
};

}  // namespace publish

#endif  // BRINDEL_TOOLS_PUBLISH_ZIP_WRITER_H_
