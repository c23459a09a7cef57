// Fetches and judges the server's manifest (fetch_manifest) in the current
// folder, trusting the one public key given as its second argument, for
// tests that watch from outside the process how the accepted manifest is
// kept. Exit code 0 when the manifest was accepted.
#include <cstdio>
#include <ctime>
#include <optional>

#include "manifest_trust.h"
#include "run_options.h"
#include "server_manifest.h"
#include "signing_key.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <base url> <public key>\n", argv[0]);
    return 2;
  }
  const std::optional<launcher::PublicKey> key = launcher::parse_public_key(argv[2]);
  if (!key) {
    std::fprintf(stderr, "%s: not a public key\n", argv[2]);
    return 2;
  }
  launcher::ManifestTrust trust;
  trust.keys.push_back(*key);
  const launcher::ServerManifest fetched =
      launcher::fetch_manifest(argv[1], trust, std::time(nullptr), launcher::RunOptions());
  return fetched.result == launcher::ServerManifest::Result::kAccepted ? 0 : 1;
}
