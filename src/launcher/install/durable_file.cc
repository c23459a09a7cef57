/*
 * Writes new content beside its target, flushes it, renames it over the target and then flushes
 * the folder; the order matters, since a rename that reached the disk before the data could leave
 * a broken file under the final name.
 */
#include "durable_file.h"

#include <cstdio>
#include <system_error>
#include <utility>

#include "fixed_names.h"
#include "platform/platform.h"
#include "util/file_stream.h"

namespace launcher {

namespace {

namespace fs = std::filesystem;

bool write_file(const fs::path& path, const std::string& data) {
  util::FileStream file(std::fopen(path.string().c_str(), "wb"));
  if (!file)
    return false;
  const bool written =
      data.empty() || std::fwrite(data.data(), 1, data.size(), file.get()) == data.size();
  // The close stands first in the condition so that it also runs after a short write; buffered
  // bytes may fail to be written only then.
  return util::close_checked(std::move(file)) && written;
}

}  // namespace

bool rename_durably(const fs::path& from, const fs::path& to, std::error_code& error) {
  const std::error_code not_on_the_disk = std::make_error_code(std::errc::io_error);
  if (!platform::flush_file(from.string().c_str())) {
    error = not_on_the_disk;
    return false;
  }
  // std::filesystem::rename replaces `to` on every platform, which
  // std::rename does not do on Windows.
  fs::rename(from, to, error);
  if (error)
    return false;
  const fs::path folder = to.parent_path();
  // A bare name such as "a.txt" has an empty parent path, so the current folder is flushed.
  if (!platform::flush_folder((folder.empty() ? fs::path(".") : folder).string().c_str())) {
    error = not_on_the_disk;
    return false;
  }
  return true;
}

bool replace_durably(const fs::path& path, const std::string& data) {
  fs::path partial = path;
  partial += kPartialSuffix;
  std::error_code error;
  if (write_file(partial, data) && rename_durably(partial, path, error))
    return true;
  fs::remove(partial, error);
  return false;
}

}  // namespace launcher
