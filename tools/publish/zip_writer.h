// Writes a zip archive whose bytes depend only on what is added to it.
//
// Contract: every entry gets the same fixed time, owner 0:0 and a mode of
// 0755 (folders and executables) or 0644 (other files); nothing of the
// machine, the clock or the source files' own metadata reaches the archive,
// so the same entries added in the same order give a byte-identical file.
// The zip format stores that time as a local date and time, converted in the
// process's time zone: the bytes are the same everywhere only in a process
// that runs in UTC (utc_time_zone.h), as the publishing tool does.
// Entry names are relative, "/"-separated, folders without the trailing "/".
// Every failure throws PublishError naming the archive and the cause; the
// archive file is then incomplete and is the caller's to remove.
#ifndef BRINDEL_TOOLS_PUBLISH_ZIP_WRITER_H_
#define BRINDEL_TOOLS_PUBLISH_ZIP_WRITER_H_

#include <filesystem>
#include <memory>
#include <string>

#include "publish_error.h"

struct archive;

namespace publish {

class ZipWriter {
 public:
  explicit ZipWriter(const std::filesystem::path& file);
  ~ZipWriter();
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  void add_folder(const std::string& name);
  // Streams `source` into the entry, so large game data never sits in memory.
  void add_file(const std::string& name, const std::filesystem::path& source, bool executable);
  void add_text(const std::string& name, const std::string& content);

  // Writes the central directory. Without it the archive is unreadable, so
  // an archive is complete only once this has returned.
  void finish();

 private:
  struct Free {
    void operator()(archive* handle) const;
  };
  void write_header(const std::string& name, unsigned type, unsigned mode, std::int64_t size);
  void write_data(const char* data, std::size_t size);
  [[noreturn]] void fail(const std::string& what) const;

  std::filesystem::path file_;
  std::unique_ptr<archive, Free> archive_;
};

}  // namespace publish

#endif  // BRINDEL_TOOLS_PUBLISH_ZIP_WRITER_H_
