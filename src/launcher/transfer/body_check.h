// What a download's body must pass before it may replace anything.
//
// Contract: a download given a BodyCheck (download.h) hands accept() every
// piece of a 2xx body, in order, before the piece is written; a refusal ends
// the transfer at once, and the download fails with it as its reason. Once
// the whole body has arrived, approve() decides whether it may be put in the
// target's place; it is asked for an empty body too, and a refusal fails the
// download the same way. Before the first piece of an answer that declares
// its length, expect_size() is told the size of the whole file that answer
// completes (with a resumed download, the kept bytes included); a check may
// refuse a size the file cannot have, which ends the transfer before a byte
// of the body is written (and before the size is held to the free space:
// a server that declares a petabyte is a bad server, not a full disk). All run on the downloading
// thread, and a check is used for one download only.
#ifndef BRINDEL_LAUNCHER_BODY_CHECK_H_
#define BRINDEL_LAUNCHER_BODY_CHECK_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace launcher {

// Why a check refused a body, in words for the download's log line;
// nothing while it has not.
using Refusal = std::optional<std::string>;

class BodyCheck {
 public:
  virtual ~BodyCheck() = default;

  virtual Refusal expect_size(std::uint64_t whole_file_bytes) {
    static_cast<void>(whole_file_bytes);
    return std::nullopt;
  }
  virtual Refusal accept(const char* data, std::size_t size) = 0;
  virtual Refusal approve() = 0;
};

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_BODY_CHECK_H_
