#include "Velkor/Parameter.h"

#include <cstddef>
#include <cstdio>

#include "util/panic.h"

namespace Velkor {
namespace {

constexpr std::size_t kParameterElements = 3;  // name, flag, values

}  // namespace

std::string Parameter::body() const {
  std::string text = name;
  text += ';';
  text += Encoding::to_text(flag);
  text += ';';
  text += Encoding::join_list(values);
  return Encoding::wrap_braces(text);
}

// There is one body format, so the version is not consulted.
void Parameter::parse_body(const std::string& body, const std::string& /*version*/) {
  std::vector<std::string> tokens;
  // c_str(): the body ends at its first NUL byte.
  Encoding::split_list(std::string(body.c_str()), tokens);
  if (tokens.size() != kParameterElements) {
    std::fprintf(stderr, "%s\n", "Parameter: Invalid string");
    PANIC();
  }
  name = tokens[0];
  Encoding::from_text(tokens[1], flag);
  Encoding::parse_list(tokens[2], values);
}

std::string Parameter::id() const {
  return "PARM";
}

std::string Parameters::body() const {
  return Encoding::join_list(items);
}

void Parameters::parse_body(const std::string& body, const std::string& /*version*/) {
  Encoding::parse_list(std::string(body.c_str()), items);
}

std::string Parameters::id() const {
  return "PRMS";
}

}  // namespace Velkor
