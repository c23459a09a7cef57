/*
 * Makes a uniquely named folder when the object is constructed and deletes it with its content
 * when the object goes.
 */
#include "scratch_folder.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "publish_error.h"

namespace check {

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder() {
  std::error_code error;
  fs::path base = fs::temp_directory_path(error);
  if (error)
    base = "/tmp";
  std::string pattern = (base / "brindel-check-XXXXXX").string();
  // mkdtemp replaces the six X's inside the buffer itself, so on success pattern holds the real
  // name.
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw publish::PublishError("Cannot make a temporary folder in " + base.string() + ": " +
                                std::strerror(errno) + ".");
  }
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  std::error_code error;
  fs::remove_all(path_, error);
}

}  // namespace check
