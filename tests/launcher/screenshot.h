// PNG pictures of single windows, kept as test artifacts.
//
// Contract: save_window_png() writes the window's current picture to `png`
// through Debian's xwd, xwdtopnm and pnmtopng, run one after the other with
// files in between (no shell, no pipes to leak); the in-between files are
// removed again. True when the PNG file was written.
#ifndef BRINDEL_TESTS_LAUNCHER_SCREENSHOT_H_
#define BRINDEL_TESTS_LAUNCHER_SCREENSHOT_H_

#include <X11/Xlib.h>

#include <filesystem>

bool save_window_png(Window window, const std::filesystem::path& png);

// True when `file` starts with the PNG signature.
bool is_png(const std::filesystem::path& file);

#endif  // BRINDEL_TESTS_LAUNCHER_SCREENSHOT_H_
