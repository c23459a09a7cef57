// Survey parameter records.
//
// Contract: a Parameter is written as PARM01{<name>;<flag 1 or 0>;{<values>}}
// and a Parameters as PRMS01{<item record>;...}, byte for byte and without
// escaping, so a ";" or brace inside a name or value changes how the text
// reads back. Decoding a Parameter replaces its name and flag and appends to
// its values; decoding a Parameters replaces its items. A Parameter body that
// is not exactly three elements writes "Parameter: Invalid string" and stops
// the process; every check of Encoding::Serial::decode applies to each item.
#ifndef BRINDEL_UTILS_VELKOR_PARAMETER_H_
#define BRINDEL_UTILS_VELKOR_PARAMETER_H_

#include <string>
#include <vector>

#include "util/encoding.h"

namespace Velkor {

class Parameter final : public Encoding::Serial {
 public:
  std::string name;
  std::vector<std::string> values;
  bool flag = false;

  std::string body() const override;
  void parse_body(const std::string& body, const std::string& version) override;
  std::string id() const override;
};

class Parameters final : public Encoding::Serial {
 public:
  std::vector<Parameter> items;

  std::string body() const override;
  void parse_body(const std::string& body, const std::string& version) override;
  std::string id() const override;
};

}  // namespace Velkor

#endif  // BRINDEL_UTILS_VELKOR_PARAMETER_H_
