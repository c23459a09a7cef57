#include "zip_writer.h"

#include <archive.h>
#include <archive_entry.h>

#include <fstream>
#include <vector>

namespace publish {
namespace {

// 2000-01-01 00:00:00 UTC: any fixed instant after the zip format's 1980
// epoch does; it only has to be the same on every run.
constexpr time_t kEntryTime = 946684800;
constexpr std::size_t kChunkSize = 64 * 1024;

struct EntryFree {
  void operator()(archive_entry* entry) const { archive_entry_free(entry); }
};

}  // namespace

void ZipWriter::Free::operator()(archive* handle) const {
  archive_write_free(handle);
}

ZipWriter::ZipWriter(const std::filesystem::path& file)
    : file_(file), archive_(archive_write_new()) {
  if (!archive_) {
    throw PublishError("Out of memory while starting " + file_.string() + ".");
  }
  if (archive_write_set_format_zip(archive_.get()) != ARCHIVE_OK ||
      archive_write_set_options(archive_.get(), "zip:compression=deflate") != ARCHIVE_OK ||
      archive_write_open_filename(archive_.get(), file_.c_str()) != ARCHIVE_OK) {
    fail("cannot be created");
  }
}

ZipWriter::~ZipWriter() = default;

void ZipWriter::add_folder(const std::string& name) {
  write_header(name + "/", AE_IFDIR, 0755, 0);
}

void ZipWriter::add_file(const std::string& name, const std::filesystem::path& source,
                         bool executable) {
  std::ifstream in(source, std::ios::binary);
  std::error_code error;
  const auto size = std::filesystem::file_size(source, error);
  if (!in || error) {
    throw PublishError("Cannot read " + source.string() + ".");
  }
  write_header(name, AE_IFREG, executable ? 0755 : 0644, static_cast<std::int64_t>(size));
  std::vector<char> chunk(kChunkSize);
  std::uintmax_t written = 0;
  while (in) {
    in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    write_data(chunk.data(), got);
    written += got;
  }
  if (in.bad() || written != size) {
    throw PublishError("Cannot read " + source.string() + " whole (did it change meanwhile?).");
  }
}

void ZipWriter::add_text(const std::string& name, const std::string& content) {
  write_header(name, AE_IFREG, 0644, static_cast<std::int64_t>(content.size()));
  write_data(content.data(), content.size());
}

void ZipWriter::finish() {
  if (archive_write_close(archive_.get()) != ARCHIVE_OK) {
    fail("cannot be completed");
  }
}

void ZipWriter::write_header(const std::string& name, unsigned type, unsigned mode,
                             std::int64_t size) {
  std::unique_ptr<archive_entry, EntryFree> entry(archive_entry_new());
  if (!entry) {
    throw PublishError("Out of memory while writing " + file_.string() + ".");
  }
  archive_entry_set_pathname(entry.get(), name.c_str());
  archive_entry_set_filetype(entry.get(), type);
  archive_entry_set_perm(entry.get(), static_cast<mode_t>(mode));
  archive_entry_set_size(entry.get(), size);
  archive_entry_set_mtime(entry.get(), kEntryTime, 0);
  archive_entry_set_uid(entry.get(), 0);
  archive_entry_set_gid(entry.get(), 0);
  if (archive_write_header(archive_.get(), entry.get()) != ARCHIVE_OK) {
    fail("cannot take the entry " + name);
  }
}

void ZipWriter::write_data(const char* data, std::size_t size) {
  if (size == 0) {
    return;
  }
  const la_ssize_t written = archive_write_data(archive_.get(), data, size);
  if (written < 0 || static_cast<std::size_t>(written) != size) {
    fail("cannot be written");
  }
}

void ZipWriter::fail(const std::string& what) const {
  const char* cause = archive_error_string(archive_.get());
  throw PublishError(file_.string() + " " + what + ": " + (cause ? cause : "unknown error") + ".");
}

}  // namespace publish
