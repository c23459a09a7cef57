#include "key_files.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include "publish_error.h"

namespace publish {
namespace {

namespace fs = std::filesystem;

constexpr mode_t kSecretKeyMode = 0600;
constexpr mode_t kPublicKeyMode = 0644;
// A key file is one short line; anything longer is not one.
constexpr std::size_t kKeyFileLimit = 1024;

// Wipes a text that held key bytes when it goes.
class WipedText {
 public:
  explicit WipedText(std::string text) : text_(std::move(text)) {}
  // sodium_memzero is used because a compiler may drop a plain memset on memory about to be freed.
  // It covers the size the text has at the end, so code that shortens the text must not cut off
  // key bytes.
  ~WipedText() { sodium_memzero(text_.data(), text_.size()); }
  WipedText(const WipedText&) = delete;
  WipedText& operator=(const WipedText&) = delete;
  std::string& text() { return text_; }

 private:
  std::string text_;
};

class Descriptor {
 public:
  explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
  ~Descriptor() {
    if (descriptor_ >= 0)
      ::close(descriptor_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return descriptor_; }
  // Closes now; false when the close reports an error.
  bool close() {
    const int result = ::close(descriptor_);
    // Forgotten even when the close fails, so that the destructor cannot close a number that by
    // then belongs to another file.
    descriptor_ = -1;
    return result == 0;
  }

 private:
  int descriptor_;
};

bool write_all(int descriptor, const std::string& text) {
  std::size_t written = 0;
  while (written < text.size()) {
    // write may take fewer bytes than asked: if 60 of 100 go out, the next round offers the
    // remaining 40. A call interrupted by a signal is simply repeated.
    const ssize_t result = ::write(descriptor, text.data() + written, text.size() - written);
    if (result < 0 && errno == EINTR) {
      continue;
    }
    if (result <= 0) {
      return false;
    }
    written += static_cast<std::size_t>(result);
  }
  return true;
}

// Creates `file` (never replacing anything) with `line` and a line feed in it.
void write_new_file(const fs::path& file, const std::string& line, mode_t mode) {
  Descriptor descriptor(
      ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (descriptor.get() < 0) {
    throw PublishError("Cannot create " + file.string() + ": " + std::strerror(errno) + ".");
  }
  // The steps stop at the first failure, so errno still belongs to it. fsync comes before the
  // close because it needs the open descriptor.
  if (!write_all(descriptor.get(), line) || !write_all(descriptor.get(), "\n") ||
      ::fsync(descriptor.get()) != 0 || !descriptor.close()) {
    // The text is copied before unlink, which may change errno. Removing the path is right here
    // because the exclusive open has shown that this call created the file.
    const std::string cause = std::strerror(errno);
    ::unlink(file.c_str());
    throw PublishError("Cannot write " + file.string() + ": " + cause + ".");
  }
}

void refuse_existing(const fs::path& file) {
  std::error_code error;
  // symlink_status looks at a link itself, so a link that leads nowhere counts as existing. A path
  // whose status cannot be read is refused too.
  if (fs::symlink_status(file, error).type() != fs::file_type::not_found) {
    throw PublishError("The key file " + file.string() +
                       " already exists; a key pair is never written over one.");
  }
}

// A key file's one line, without its line feed; `what` names the kind of key
// file for the error. The text is read into one buffer that is returned as
// it is, so no copy of a secret key's bytes is left behind unwiped.
std::string read_key_line(const fs::path& file, const char* what) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    throw PublishError(std::string("Cannot read the ") + what + " file " + file.string() + ".");
  }
  std::string text(kKeyFileLimit + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (in.bad()) {
    sodium_memzero(text.data(), text.size());
    throw PublishError(std::string("Cannot read the ") + what + " file " + file.string() + ".");
  }
  if (!text.empty() && text.back() == '\n') {
    text.pop_back();
  }
  return text;
}

}  // namespace

launcher::PublicKey write_key_pair(const fs::path& secret_key_file,
                                   const fs::path& public_key_file) {
  // Both paths are tested before a key is made, so a public key file already in place does not
  // leave a new secret file behind.
  refuse_existing(secret_key_file);
  refuse_existing(public_key_file);
  std::optional<launcher::SecretKey> key = launcher::SecretKey::generate();
  if (!key) {
    throw PublishError("libsodium cannot be set up to make a key.");
  }
  const launcher::PublicKey public_key = key->public_key();
  WipedText secret_text(key->text());
  write_new_file(secret_key_file, secret_text.text(), kSecretKeyMode);
  try {
    write_new_file(public_key_file, launcher::public_key_text(public_key), kPublicKeyMode);
  } catch (...) {
    // Half a pair is of no use, and this secret key file is the tool's own.
    ::unlink(secret_key_file.c_str());
    throw;
  }
  return public_key;
}

launcher::SecretKey read_secret_key(const fs::path& file) {
  // The line is moved, never copied, into the text that wipes it.
  WipedText content(read_key_line(file, "secret key"));
  const std::string& text = content.text();
  std::optional<launcher::SecretKey> key = launcher::SecretKey::parse(text);
  if (!key) {
    throw PublishError("The file " + file.string() +
                       " holds no secret key as keygen writes it (is it the public key?).");
  }
  return std::move(*key);
}

launcher::PublicKey read_public_key(const fs::path& file) {
  const std::optional<launcher::PublicKey> key =
      launcher::parse_public_key(read_key_line(file, "public key"));
  if (!key) {
    throw PublishError("The file " + file.string() +
                       " holds no public key as keygen writes it (one line, \"" +
                       launcher::kPublicKeyPrefix + "\" and 44 characters).");
  }
  return *key;
}

}  // namespace publish
