// What the busy window's bar shows at one moment, read off the screen: the
// share of its fill row in the bar's colour and the dark pixels of its text
// row. The rows are those of the indicator's 300x60 window; its text is
// centred, so a row near the bar's top edge shows the fill alone.
//
// Contract: nothing while `pixels` cannot yet give both rows (window_pixels.h).
#ifndef BRINDEL_TESTS_BUSY_INDICATOR_BAR_LOOK_H_
#define BRINDEL_TESTS_BUSY_INDICATOR_BAR_LOOK_H_

#include <optional>
#include <vector>

#include "window_pixels.h"

namespace test_support {

struct BarLook {
  double filled = 0.0;          // share of the fill row in the bar's colour
  std::vector<bool> text_mask;  // dark pixels across the text row
  int text_pixels() const;
};

std::optional<BarLook> look(WindowPixels& pixels);

}  // namespace test_support

#endif  // BRINDEL_TESTS_BUSY_INDICATOR_BAR_LOOK_H_
