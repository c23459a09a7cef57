/*
 * Decides, while a body arrives, whether it may still be the expected file. A declared size can be
 * refused up front, each block is counted against the limit before it is taken, and the final
 * approval judges the whole. An empty Refusal means go on; a filled one carries the reason.
 */
#include "listed_body.h"

namespace launcher {

namespace {

// Counts `size` more bytes into `received`, unless that goes beyond `limit`.
Refusal within(std::uint64_t limit, std::uint64_t& received, std::size_t size) {
  // Compares with the room left, since adding first could overflow; `received` never passes
  // `limit`, so the subtraction cannot wrap. With a limit of 100 and 90 received, 10 more pass and
  // 11 are refused uncounted.
  if (size > limit - received)
    return "more than the " + std::to_string(limit) + " bytes expected arrived";
  received += size;
  return std::nullopt;
}

}  // namespace

Refusal ByteCap::expect_size(std::uint64_t whole_file_bytes) {
  if (whole_file_bytes > limit_) {
    return "the answer declares " + std::to_string(whole_file_bytes) + " bytes, more than the " +
           std::to_string(limit_) + " expected";
  }
  return std::nullopt;
}

Refusal ByteCap::accept(const char*, std::size_t size) {
  return within(limit_, received_, size);
}

Refusal ByteCap::approve() {
  return std::nullopt;
}

Refusal ListedBody::expect_size(std::uint64_t whole_file_bytes) {
  if (whole_file_bytes != line_.size) {
    return "the answer declares " + std::to_string(whole_file_bytes) +
           " bytes, the manifest lists " + std::to_string(line_.size);
  }
  return std::nullopt;
}

Refusal ListedBody::accept(const char* data, std::size_t size) {
  Refusal refusal = within(line_.size, received_, size);
  if (!refusal)
    hasher_.update(data, size);
  return refusal;
}

Refusal ListedBody::approve() {
  const FileDigest digest = hasher_.finish();
  // Catches a body that ended too short, which accept() lets through.
  if (digest.size != line_.size) {
    return std::to_string(digest.size) + " bytes arrived, the manifest lists " +
           std::to_string(line_.size);
  }
  if (digest.hash != line_.hash)
    return "its hash is not the one the manifest lists";
  return std::nullopt;
}

}  // namespace launcher
