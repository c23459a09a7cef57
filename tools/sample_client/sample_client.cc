// The sample game client that the demo publishes as "brindelclient.exe".
// Started by the launcher in the package folder, it checks that the game data
// is in place and says what it found: on standard output, and in a window for
// a moment when a display is there. Exit status 0 when the game data is
// there, 1 otherwise.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "client_window.h"

namespace {

namespace fs = std::filesystem;

constexpr char kGameData[] = "id1/pak0.pak";
constexpr char kVersionFile[] = "Version.txt";
constexpr double kShowSeconds = 2.0;

std::string installed_version() {
  std::ifstream in(kVersionFile, std::ios::binary);
  std::string line;
  if (!in || !std::getline(in, line)) {
    return "(none)";
  }
  return line;
}

}  // namespace

int main() {
  std::error_code error;
  const fs::path folder = fs::current_path(error);
  std::printf("brindelclient: working folder %s\n", folder.string().c_str());
  std::printf("brindelclient: package version %s\n", installed_version().c_str());

  std::string summary;
  bool in_place = fs::is_regular_file(kGameData, error);
  const auto size = in_place ? fs::file_size(kGameData, error) : 0;
  in_place = in_place && !error;
  if (in_place) {
    std::printf("brindelclient: game data %s, %ju bytes\n", kGameData,
                static_cast<uintmax_t>(size));
    summary = "Game data found: " + std::string(kGameData) + ", " + std::to_string(size) +
              " bytes.\nThe survey package is installed and ready.";
  } else {
    std::printf("brindelclient: game data %s is missing\n", kGameData);
    summary = "Game data missing: " + std::string(kGameData) + " is not in\n" + folder.string();
  }
  std::fflush(stdout);
  show_for_a_moment(summary, kShowSeconds);
  return in_place ? 0 : 1;
}
