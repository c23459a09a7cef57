// What a download's body must pass before it may replace anything.
//
// Contract: a download given a BodyCheck (download.h) hands accept() every
// piece of a 2xx body, in order, before the piece is written; false ends the
// transfer at once, and the download fails with `why` as its reason. Once
// the whole body has arrived, approve() decides whether it may be put in the
// target's place; it is asked for an empty body too, and false fails the
// download the same way. Both run on the downloading thread, and a check is
// used for one download only.
#ifndef BRINDEL_LAUNCHER_BODY_CHECK_H_
#define BRINDEL_LAUNCHER_BODY_CHECK_H_

#include <cstddef>
#include <string>

namespace launcher {

class BodyCheck {
 public:
  virtual ~BodyCheck() = default;

  virtual bool accept(const char* data, std::size_t size, std::string& why) = 0;
  virtual bool approve(std::string& why) = 0;
};

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_BODY_CHECK_H_
