/*
 * Samples two pixel rows of the window and reduces one to its share of yellow, the other to a mask
 * of dark pixels, so that two looks can be compared by text as well as by fill.
 */
#include "bar_look.h"

namespace test_support {

namespace {

constexpr unsigned long kYellow = 0xFFFF00;
constexpr int kInsideFrom = 12;
constexpr int kInsideTo = 278;
constexpr int kFillRow = 14;
constexpr int kTextRow = 25;

// Every channel must be below 0x60; the yellow fill fails on red and green.
bool is_dark(unsigned long pixel) {
  return ((pixel >> 16) & 0xFF) < 0x60 && ((pixel >> 8) & 0xFF) < 0x60 && (pixel & 0xFF) < 0x60;
}

}  // namespace

int BarLook::text_pixels() const {
  int count = 0;
  for (bool dark : text_mask) count += dark ? 1 : 0;
  return count;
}

std::optional<BarLook> look(WindowPixels& pixels) {
  const std::vector<unsigned long> fill = pixels.row(kFillRow, kInsideFrom, kInsideTo);
  const std::vector<unsigned long> text = pixels.row(kTextRow, kInsideFrom, kInsideTo);
  // An empty row would also make the share below divide by zero.
  if (fill.empty() || text.empty())
    return std::nullopt;
  BarLook bar;
  int yellow = 0;
  for (unsigned long pixel : fill) yellow += pixel == kYellow ? 1 : 0;
  bar.filled = static_cast<double>(yellow) / static_cast<double>(fill.size());
  for (unsigned long pixel : text) bar.text_mask.push_back(is_dark(pixel));
  return bar;
}

}  // namespace test_support
