// The survey team's key pair on disk.
//
// Contract: write_key_pair makes a new key pair and writes both files or
// neither: it refuses, writing nothing, when either path already exists
// (a file, a folder or a symbolic link), and never replaces a file, even one
// that appears meanwhile (both are created exclusively). The secret key file
// is readable and writable by its owner only (mode 0600); the public key file
// has mode 0644 less the umask. Each holds one line, the key's text
// (signing_key.h) and a line feed, and is on disk when the function returns.
// It returns the public key. read_secret_key reads such a secret key file and
// read_public_key such a public key file (the line feed may be missing). All
// throw PublishError naming the file at fault;
// key bytes in the tool's memory are wiped once used.
#ifndef BRINDEL_TOOLS_PUBLISH_KEY_FILES_H_
#define BRINDEL_TOOLS_PUBLISH_KEY_FILES_H_

#include <filesystem>

#include "signing_key.h"

namespace publish {

launcher::PublicKey write_key_pair(const std::filesystem::path& secret_key_file,
                                   const std::filesystem::path& public_key_file);

launcher::SecretKey read_secret_key(const std::filesystem::path& file);

launcher::PublicKey read_public_key(const std::filesystem::path& file);

}  // namespace publish

#endif  // BRINDEL_TOOLS_PUBLISH_KEY_FILES_H_
