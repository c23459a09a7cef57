/*
 * Runs three child processes in turn, each with a minute to exit with 0, then reads the result's
 * first bytes back, so exit codes alone do not count as success.
 */
#include "screenshot.h"

#include <chrono>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "subprocess.h"

namespace {

using test_support::SpawnOptions;

constexpr std::chrono::minutes kStepLimit{1};

bool succeeds(const std::vector<std::string>& argv, const SpawnOptions& options) {
  return test_support::Subprocess(argv, options).wait(kStepLimit) == test_support::exited(0);
}

}  // namespace

bool save_window_png(Window window, const std::filesystem::path& png) {
  const std::string xwd = png.string() + ".xwd";
  const std::string pnm = png.string() + ".pnm";
  // The chain stops at the first failure, so no tool reads a missing input.
  const bool saved =
      succeeds({"xwd", "-silent", "-id", std::to_string(window)}, SpawnOptions().writing(xwd)) &&
      succeeds({"xwdtopnm"}, SpawnOptions().reading(xwd).writing(pnm)) &&
      succeeds({"pnmtopng"}, SpawnOptions().reading(pnm).writing(png));
  std::error_code ignored;
  std::filesystem::remove(xwd, ignored);
  std::filesystem::remove(pnm, ignored);
  return saved && is_png(png);
}

bool is_png(const std::filesystem::path& file) {
  char head[8] = {};
  // A missing or shorter file leaves zeros in `head`, and the comparison fails.
  std::ifstream(file, std::ios::binary).read(head, sizeof head);
  return std::string(head, sizeof head) == "\x89PNG\r\n\x1a\n";
}
