// Fixed-size binary values (keys, signatures) as standard base64 text,
// through libsodium's encoder.
//
// Contract: base64_text writes standard base64 with "=" padding.
// decode_base64_exact accepts only the one text that base64_text writes for
// `size` bytes (right length, no spaces, no other alphabet, unused bits zero)
// and fills `out`; for anything else it returns false and `out` is
// unspecified. Neither throws.
#ifndef BRINDEL_LAUNCHER_BASE64_TEXT_H_
#define BRINDEL_LAUNCHER_BASE64_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace launcher {

std::string base64_text(const unsigned char* bytes, std::size_t size);
bool decode_base64_exact(std::string_view text, unsigned char* out, std::size_t size);

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_BASE64_TEXT_H_
