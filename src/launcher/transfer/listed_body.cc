#include "listed_body.h"

namespace launcher {

namespace {

// Counts `size` more bytes into `received`; false, with `why` said, when
// that goes beyond `limit`.
bool within(std::uint64_t limit, std::uint64_t& received, std::size_t size, std::string& why) {
  if (size > limit - received) {
    why = "more than the " + std::to_string(limit) + " bytes expected arrived";
    return false;
  }
  received += size;
  return true;
}

}  // namespace

bool ByteCap::accept(const char*, std::size_t size, std::string& why) {
  return within(limit_, received_, size, why);
}

bool ByteCap::approve(std::string&) {
  return true;
}

bool ListedBody::accept(const char* data, std::size_t size, std::string& why) {
  if (!within(line_.size, received_, size, why))
    return false;
  hasher_.update(data, size);
  return true;
}

bool ListedBody::approve(std::string& why) {
  const FileDigest digest = hasher_.finish();
  if (digest.size != line_.size) {
    why = std::to_string(digest.size) + " bytes arrived, the manifest lists " +
          std::to_string(line_.size);
    return false;
  }
  if (digest.hash != line_.hash) {
    why = "its hash is not the one the manifest lists";
    return false;
  }
  return true;
}

}  // namespace launcher
