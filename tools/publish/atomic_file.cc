/*
 * Lets the caller fill a hidden sibling of the target, flushes it and renames it into place, with
 * one handler that cleans up after a failure at any of these steps.
 */
#include "atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>

#include "publish_error.h"

namespace publish {
namespace {

namespace fs = std::filesystem;

// Without this a crash right after the rename could leave the new name
// pointing at data that never reached the disk.
void flush_to_disk(const fs::path& file) {
  // fsync acts on the file, not on one descriptor's writes, so data written through the callback's
  // own stream is flushed too.
  const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) {
    throw PublishError("Cannot reopen " + file.string() + " to flush it.");
  }
  const int result = ::fsync(descriptor);
  ::close(descriptor);
  if (result != 0) {
    throw PublishError("Cannot flush " + file.string() + " to disk.");
  }
}

}  // namespace

void write_atomically(const fs::path& target, const std::function<void(const fs::path&)>& write) {
  // For "out/a.txt" this is "out/.a.txt.partial".
  const fs::path temporary = target.parent_path() / ("." + target.filename().string() + ".partial");
  try {
    write(temporary);
    flush_to_disk(temporary);
    std::error_code error;
    fs::rename(temporary, target, error);
    if (error) {
      throw PublishError("Cannot rename " + temporary.string() + " to " + target.string() + ": " +
                         error.message() + ".");
    }
  } catch (...) {
    // The overload that does not throw keeps a failed removal from replacing the exception being
    // passed on.
    std::error_code ignored;
    fs::remove(temporary, ignored);
    throw;
  }
}

void write_text_atomically(const fs::path& target, const std::string& text) {
  write_atomically(target, [&text](const fs::path& temporary) {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    // Pushes buffered bytes out before the test; an error met only in the destructor would go
    // unseen.
    out.flush();
    if (!out) {
      throw PublishError("Cannot write " + temporary.string() + ".");
    }
  });
}

}  // namespace publish
