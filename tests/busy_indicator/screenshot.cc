/*
 * Turns a window into a PNG by running three external programs in turn, handing the picture on
 * through two temporary files beside the result.
 */
#include "screenshot.h"

#include <fstream>
#include <string>
#include <system_error>

#include "spawned.h"

namespace {

SpawnOptions from_to(const std::string& input, const std::string& output) {
  SpawnOptions options;
  options.input_file = input;
  options.output_file = output;
  return options;
}

}  // namespace

bool save_window_png(Window window, const std::filesystem::path& png) {
  const std::string xwd = png.string() + ".xwd";
  const std::string pnm = png.string() + ".pnm";
  // A failing step ends the chain, so no converter runs on the output of one that failed.
  const bool saved =
      run_to_end({"xwd", "-silent", "-id", std::to_string(window)}, from_to("", xwd)) &&
      run_to_end({"xwdtopnm"}, from_to(xwd, pnm)) &&
      run_to_end({"pnmtopng"}, from_to(pnm, png.string()));
  std::error_code ignored;
  std::filesystem::remove(xwd, ignored);
  std::filesystem::remove(pnm, ignored);
  return saved && is_png(png);
}

bool is_png(const std::filesystem::path& file) {
  char head[8] = {};
  // A missing or short file leaves zero bytes in head, which cannot match the signature.
  std::ifstream(file, std::ios::binary).read(head, sizeof head);
  return std::string(head, sizeof head) == "\x89PNG\r\n\x1a\n";
}
