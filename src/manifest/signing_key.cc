/*
 * Makes, reads and writes Ed25519 keys, with one prefix-and-base64 decoder behind both parse
 * functions. A SecretKey holds libsodium's 64-byte form, seed then public key, so public_key()
 * copies the second half instead of computing it. Secret keys move and cannot be copied; the bytes
 * are wiped in the source of a move and in the destructor, which also covers the early returns
 * from parse.
 */
#include "signing_key.h"

#include <sodium.h>

#include "base64_text.h"
#include "sodium_ready.h"

namespace launcher {
namespace {

// Decodes `prefix` + base64 of exactly `size` bytes into `out`.
bool from_prefixed_base64(std::string_view text, std::string_view prefix, unsigned char* out,
                          std::size_t size) {
  // substr clamps the length, so a text shorter than the prefix just compares unequal; the second
  // substr runs only once the prefix is there.
  return text.substr(0, prefix.size()) == prefix &&
         decode_base64_exact(text.substr(prefix.size()), out, size);
}

}  // namespace

std::optional<SecretKey> SecretKey::generate() {
  if (!sodium_ready()) {
    return std::nullopt;
  }
  SecretKey key;
  PublicKey ignored;
  crypto_sign_keypair(ignored.bytes.data(), key.bytes_.data());
  return key;
}

std::optional<SecretKey> SecretKey::parse(std::string_view text) {
  SecretKey key;
  if (!from_prefixed_base64(text, kSecretKeyPrefix, key.bytes_.data(), key.bytes_.size())) {
    return std::nullopt;
  }
  // The second half is the public key; it must be the one the first half
  // (the seed) makes, or every signature would fail to verify.
  unsigned char seed[crypto_sign_SEEDBYTES];
  crypto_sign_ed25519_sk_to_seed(seed, key.bytes_.data());
  SecretKey derived;
  PublicKey derived_public;
  crypto_sign_seed_keypair(derived_public.bytes.data(), derived.bytes_.data(), seed);
  // A plain array has no destructor to wipe it, unlike the two SecretKey objects here.
  sodium_memzero(seed, sizeof seed);
  if (!(derived_public == key.public_key())) {
    return std::nullopt;
  }
  return key;
}

SecretKey::SecretKey(SecretKey&& other) noexcept : bytes_(other.bytes_) {
  sodium_memzero(other.bytes_.data(), other.bytes_.size());
}

SecretKey& SecretKey::operator=(SecretKey&& other) noexcept {
  // Without this test a self-move would wipe the key it should keep.
  if (this != &other) {
    bytes_ = other.bytes_;
    sodium_memzero(other.bytes_.data(), other.bytes_.size());
  }
  return *this;
}

SecretKey::~SecretKey() {
  sodium_memzero(bytes_.data(), bytes_.size());
}

PublicKey SecretKey::public_key() const {
  PublicKey key;
  crypto_sign_ed25519_sk_to_pk(key.bytes.data(), bytes_.data());
  return key;
}

std::string SecretKey::text() const {
  return kSecretKeyPrefix + base64_text(bytes_.data(), bytes_.size());
}

std::optional<PublicKey> parse_public_key(std::string_view text) {
  PublicKey key;
  if (!from_prefixed_base64(text, kPublicKeyPrefix, key.bytes.data(), key.bytes.size())) {
    return std::nullopt;
  }
  return key;
}

std::string public_key_text(const PublicKey& key) {
  return kPublicKeyPrefix + base64_text(key.bytes.data(), key.bytes.size());
}

std::optional<std::vector<PublicKey>> parse_public_key_list(std::string_view text) {
  std::vector<PublicKey> keys;
  while (!text.empty()) {
    const std::size_t end = text.find(';');
    // At the last item end is npos and substr takes the rest. With valid keys K1 and K2, "K1;;K2"
    // gives two keys; an empty text gives an empty list, not nullopt.
    const std::string_view item = text.substr(0, end);
    if (!item.empty()) {
      const std::optional<PublicKey> key = parse_public_key(item);
      if (!key) {
        return std::nullopt;
      }
      keys.push_back(*key);
    }
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return keys;
}

}  // namespace launcher
