// The one error type of the publishing tool.
//
// Contract: what() is a complete sentence for the operator, naming the file
// or option at fault; the tool prints it after its own name and exits
// non-zero.
#ifndef BRINDEL_TOOLS_PUBLISH_PUBLISH_ERROR_H_
#define BRINDEL_TOOLS_PUBLISH_PUBLISH_ERROR_H_

#include <stdexcept>
#include <string>

namespace publish {

class PublishError : public std::runtime_error {
 public:
  explicit PublishError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace publish

#endif  // BRINDEL_TOOLS_PUBLISH_PUBLISH_ERROR_H_
