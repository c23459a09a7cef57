// The checks the launcher holds its downloads to (body_check.h).
//
// Contract: a ByteCap refuses a body as soon as it grows beyond `limit`
// bytes and approves any body within it. A ListedBody holds a body to one
// manifest line: it refuses it as soon as more bytes arrive than the line
// gives, so a server that sends without end fills neither memory nor disk,
// and approves it only when its size and hash are the line's. The hash runs
// on a thread of its own (background_hasher.h) while the body arrives. Both
// tell why they refused in words for the log line of the download.
#ifndef BRINDEL_LAUNCHER_BODY_CHECKS_H_
#define BRINDEL_LAUNCHER_BODY_CHECKS_H_

#include <cstdint>
#include <string>

#include "background_hasher.h"
#include "body_check.h"
#include "manifest.h"

namespace launcher {

class ByteCap final : public BodyCheck {
 public:
  explicit ByteCap(std::uint64_t limit) : limit_(limit) {}

  Refusal expect_size(std::uint64_t whole_file_bytes) override;
  Refusal accept(const char* data, std::size_t size) override;
  Refusal approve() override;

 private:
  std::uint64_t limit_;
  std::uint64_t received_ = 0;
};

class ListedBody final : public BodyCheck {
 public:
  // `line` must outlive the check.
  explicit ListedBody(const ManifestFile& line) : line_(line) {}

  Refusal expect_size(std::uint64_t whole_file_bytes) override;
  Refusal accept(const char* data, std::size_t size) override;
  Refusal approve() override;

 private:
  const ManifestFile& line_;
  std::uint64_t received_ = 0;
  BackgroundHasher hasher_;
};

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_BODY_CHECKS_H_
