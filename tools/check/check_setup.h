// What one check runs with: the addresses, the keys the launchers trust, the
// moment it judges expiries against, where its downloads go, and the
// transfer options every request is made with.
//
// Contract: `server` and every mirror are addresses without a trailing
// slash; `trusted` holds at least one key; `scratch` is an existing folder
// that the check may fill; `now` is in seconds since 1970, UTC. The options
// are the launcher's own (run_options.h), so every request is made as a
// launcher on this computer would make it; no support log is open, so the
// transfer code writes none.
#ifndef BRINDEL_TOOLS_CHECK_CHECK_SETUP_H_
#define BRINDEL_TOOLS_CHECK_CHECK_SETUP_H_

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "run_options.h"
#include "signing_key.h"

namespace check {

struct CheckSetup {
  std::string server;
  std::vector<std::string> mirrors;
  std::vector<launcher::PublicKey> trusted;
  std::int64_t now = 0;
  std::filesystem::path scratch;
  launcher::RunOptions options;
};

// `base` and `file` joined by one "/", as the launcher joins them.
std::string file_url(const std::string& base, const char* file);

}  // namespace check

#endif  // BRINDEL_TOOLS_CHECK_CHECK_SETUP_H_
