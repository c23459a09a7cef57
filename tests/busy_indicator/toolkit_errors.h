// Catches every complaint of the toolkit and of the X server about the
// toolkit's own connection, so a test can tell that a run was clean.
//
// Contract: watch_toolkit_errors() is called on the main thread before any
// indicator starts (it opens the toolkit's display there, which the main
// thread may do while no indicator runs). From then on X errors on the
// toolkit's connection and every Fl::warning / Fl::error are recorded;
// errors on other connections (an observer's) are ignored. Safe to call more
// than once. The recorded texts may be read from any thread. It returns an X
// id of the toolkit's connection, by which an observer tells the toolkit's
// windows apart from other programs' on the same display.
#ifndef BRINDEL_TESTS_BUSY_INDICATOR_TOOLKIT_ERRORS_H_
#define BRINDEL_TESTS_BUSY_INDICATOR_TOOLKIT_ERRORS_H_

#include <X11/Xlib.h>

#include <string>
#include <vector>

Window watch_toolkit_errors();
std::vector<std::string> toolkit_errors();

#endif  // BRINDEL_TESTS_BUSY_INDICATOR_TOOLKIT_ERRORS_H_
