// The sample client's window: shows one text for a moment, then closes.
//
// Contract: show_for_a_moment returns at once when no display can be opened
// (the client also runs on headless machines); otherwise it shows a window
// titled "Halvory sample client" with the text and returns once the window
// has closed by itself after `seconds` or was closed by the user.
#ifndef BRINDEL_TOOLS_SAMPLE_CLIENT_CLIENT_WINDOW_H_
#define BRINDEL_TOOLS_SAMPLE_CLIENT_CLIENT_WINDOW_H_

#include <string>

void show_for_a_moment(const std::string& text, double seconds);

#endif  // BRINDEL_TOOLS_SAMPLE_CLIENT_CLIENT_WINDOW_H_
