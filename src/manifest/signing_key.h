// Ed25519 keys of the survey team and their text forms.
//
// Contract: a public key's text is "ed25519:" followed by the 32-byte key in
// standard base64 with padding (44 characters); that is what keygen prints,
// what its public key file holds, what the build takes and what a signature
// line names. A secret key's text is "ed25519-secret:" and the 64-byte
// libsodium secret key in the same base64. The parse functions accept exactly
// these forms (no spaces, no line end) and return nothing for anything else;
// a secret key whose two halves do not belong together is refused too.
// parse_public_key_list takes keys separated by ";", skips empty items, and
// returns nothing when any item is not a key. public_key_text_well_formed
// tells, also at compile time, whether parse_public_key accepts a text. A
// SecretKey wipes its bytes when it goes. No function throws.
#ifndef BRINDEL_LAUNCHER_SIGNING_KEY_H_
#define BRINDEL_LAUNCHER_SIGNING_KEY_H_

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace launcher {

constexpr const char* kPublicKeyPrefix = "ed25519:";
constexpr const char* kSecretKeyPrefix = "ed25519-secret:";
constexpr std::size_t kPublicKeySize = 32;
constexpr std::size_t kSecretKeySize = 64;

struct PublicKey {
  std::array<unsigned char, kPublicKeySize> bytes{};
  bool operator==(const PublicKey& other) const { return bytes == other.bytes; }
};

class SecretKey {
 public:
  // A new random key pair; nothing when libsodium cannot be set up.
  static std::optional<SecretKey> generate();
  static std::optional<SecretKey> parse(std::string_view text);

  SecretKey(SecretKey&& other) noexcept;
  SecretKey& operator=(SecretKey&& other) noexcept;
  SecretKey(const SecretKey&) = delete;
  SecretKey& operator=(const SecretKey&) = delete;
  ~SecretKey();

  PublicKey public_key() const;
  std::string text() const;
  const unsigned char* data() const { return bytes_.data(); }

 private:
  SecretKey() = default;
  std::array<unsigned char, kSecretKeySize> bytes_{};
};

std::optional<PublicKey> parse_public_key(std::string_view text);

// The position of `c` in the base64 alphabet; -1 for any other character.
constexpr int base64_digit(char c) {
  if (c >= 'A' && c <= 'Z')
    return c - 'A';
  if (c >= 'a' && c <= 'z')
    return c - 'a' + 26;
  if (c >= '0' && c <= '9')
    return c - '0' + 52;
  if (c == '+')
    return 62;
  if (c == '/')
    return 63;
  return -1;
}

constexpr bool public_key_text_well_formed(std::string_view text) {
  const std::string_view prefix(kPublicKeyPrefix);
  // 32 bytes are 43 base64 digits and one "=".
  constexpr std::size_t kDigits = (kPublicKeySize * 8 + 5) / 6;
  if (text.size() != prefix.size() + kDigits + 1 || text.substr(0, prefix.size()) != prefix ||
      text.back() != '=') {
    return false;
  }
  for (std::size_t i = prefix.size(); i < text.size() - 1; ++i) {
    if (base64_digit(text[i]) < 0)
      return false;
  }
  // The last digit carries two bits beyond the key, which must be zero.
  return base64_digit(text[text.size() - 2]) % 4 == 0;
}
std::string public_key_text(const PublicKey& key);
std::optional<std::vector<PublicKey>> parse_public_key_list(std::string_view text);

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_SIGNING_KEY_H_
