#include "util/encoding.h"

#include <cstddef>
#include <cstdio>
#include <stdexcept>

#include "util/panic.h"

namespace Encoding {
namespace {

constexpr std::size_t kIdLength = 4;
constexpr std::size_t kVersionLength = 2;
constexpr std::size_t kBodyStart = kIdLength + kVersionLength;

// Bytes from kBodyStart up to the first NUL byte or the end of the data.
std::string body_of(const std::string& data) {
  const std::size_t nul = data.find('\0', kBodyStart);
  return data.substr(kBodyStart, nul == std::string::npos ? std::string::npos : nul - kBodyStart);
}

}  // namespace

std::string Serial::version() const {
  return "01";
}

std::string Serial::supported_versions() const {
  return version();
}

std::string Serial::encode() const {
  const std::string own_id = id();
  if (own_id.size() != kIdLength) {
    PANIC();
  }
  std::string text = own_id;
  const std::string own_version = version();
  if (own_version.size() != kVersionLength) {
    PANIC();
  }
  text += own_version;
  text += body();
  return text;
}

void Serial::decode(const std::string& data) {
  if (data.empty()) {
    std::fprintf(stderr, "ERROR: Data was empty\n");
    PANIC();
  }
  // Too short to hold an ID: the caller receives std::out_of_range (as from
  // std::string::substr) instead of a stop, and may catch it.
  if (data.size() < kIdLength) {
    throw std::out_of_range("record data shorter than its ID");
  }
  const std::string id_text = data.substr(0, kIdLength);
  const std::string version_text = data.substr(kIdLength, kVersionLength);
  const std::string own_id = id();
  if (id_text != own_id) {
    std::fprintf(stderr, "ERROR: Invalid ID %s (expected %s)\n", id_text.c_str(), own_id.c_str());
    PANIC();
  }
  // Data of 4 or 5 bytes holds no whole version: an empty or one-byte text
  // would be found inside any list of versions, and the body would begin past
  // the data. It is reported as the unsupported version it is.
  if (version_text.size() != kVersionLength ||
      supported_versions().find(version_text) == std::string::npos) {
    std::fprintf(stderr, "ERROR: For %s: Unsupported version %s (expected %s)\n", own_id.c_str(),
                 version_text.c_str(), version().c_str());
    PANIC();
  }
  parse_body(body_of(data), version_text);
}

std::string wrap_braces(const std::string& text) {
  return "{" + text + "}";
}

std::string unwrap_braces(const std::string& text) {
  if (text.empty() || text.front() != '{') {
    PANIC();
  }
  if (text.back() == '\n') {
    std::fprintf(stderr, "Warning, line feed detected\n");
  }
  // A lone "{" is both the first and the last byte, and fails here.
  if (text.size() < 2 || text.back() != '}') {
    PANIC();
  }
  return text.substr(1, text.size() - 2);
}

void split_list(const std::string& text, std::vector<std::string>& tokens) {
  tokens.clear();
  const std::string inside = unwrap_braces(text);
  std::ptrdiff_t depth = 0;
  std::string token;
  for (const char byte : inside) {
    // Tested before each byte, so a surplus "}" as the very last byte passes.
    if (depth < 0) {
      PANIC();
    }
    if (byte == '{') {
      ++depth;
    } else if (byte == '}') {
      --depth;
    }
    if (byte == ';' && depth == 0) {
      tokens.push_back(token);
      token.clear();
    } else {
      token += byte;
    }
  }
  if (!token.empty()) {
    tokens.push_back(token);
  }
}

void parse_list(const std::string& text, std::vector<std::string>& elements) {
  std::vector<std::string> tokens;
  split_list(text, tokens);
  for (const std::string& token : tokens) {
    if (token.empty()) {
      continue;
    }
    std::string value;
    from_text(token, value);
    elements.push_back(value);
  }
}

}  // namespace Encoding
