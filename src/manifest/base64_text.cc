#include "base64_text.h"

#include <sodium.h>

namespace launcher {
namespace {

constexpr int kVariant = sodium_base64_VARIANT_ORIGINAL;

}  // namespace

std::string base64_text(const unsigned char* bytes, std::size_t size) {
  std::string text(sodium_base64_ENCODED_LEN(size, kVariant), '\0');
  sodium_bin2base64(text.data(), text.size(), bytes, size, kVariant);
  text.pop_back();  // the terminating zero
  return text;
}

bool decode_base64_exact(std::string_view text, unsigned char* out, std::size_t size) {
  // The length first: libsodium would decode a longer text's prefix and a
  // shorter one into fewer bytes.
  if (text.size() != sodium_base64_ENCODED_LEN(size, kVariant) - 1) {
    return false;
  }
  std::size_t decoded = 0;
  const char* end = nullptr;
  return sodium_base642bin(out, size, text.data(), text.size(), nullptr, &decoded, &end,
                           kVariant) == 0 &&
         decoded == size && end == text.data() + text.size();
}

}  // namespace launcher
