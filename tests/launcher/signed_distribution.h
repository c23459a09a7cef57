// A distribution as a signed server holds it, for the tests of a launcher
// that verifies: the served files by their server names, and manifests over
// them signed with keys the tests make (no key is ever stored).
//
// Contract: SignedDistribution::healthy() holds the five served files of
// package `version` as the launcher fixture builds them, the package index
// describing that package's archive. manifest_text()
// lists every file it holds, in the publishing tool's order, with their real
// sizes and hashes, and signs the text with `key`; `listed` replaces what a
// line says (as if the file had been that content when it was signed) without
// changing what is served, and a name in `unlisted` is served but left out.
// The manifest carries `rollout` when it is set. serve() puts every file and the manifest on the
// server. new_key() makes a fresh key pair and throws when it cannot.
#ifndef BRINDEL_TESTS_LAUNCHER_SIGNED_DISTRIBUTION_H_
#define BRINDEL_TESTS_LAUNCHER_SIGNED_DISTRIBUTION_H_

#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "http_test_server.h"
#include "launcher_fixture.h"
#include "manifest.h"
#include "signing_key.h"

namespace launcher_test {

constexpr const char* kManifestPath = "/Halvory-Win32_Manifest.txt";
// The file in the working folder that keeps the last accepted manifest.
constexpr const char* kAcceptedManifestFile = "Accepted_Manifest.txt";

launcher::SecretKey new_key();

// `days` whole days from now, in seconds since 1970 (UTC).
std::int64_t days_from_now(int days);

struct SignedDistribution {
  static SignedDistribution healthy(const LauncherFixture& f, const std::string& version);

  std::map<std::string, std::string> files;   // server name -> content served
  std::map<std::string, std::string> listed;  // server name -> content listed instead
  std::set<std::string> unlisted;
  std::uint64_t serial = 1;
  std::int64_t expires = days_from_now(30);
  std::optional<launcher::Rollout> rollout;

  launcher::Manifest manifest() const;
  std::string manifest_text(const launcher::SecretKey& key) const;
  void serve(test_support::HttpTestServer& server, const launcher::SecretKey& key) const;
};

}  // namespace launcher_test

#endif  // BRINDEL_TESTS_LAUNCHER_SIGNED_DISTRIBUTION_H_
