// The launcher's whole run, from the version check to the end of the client.
//
// Contract: run_launcher() makes the working folder "Halvory" in the current
// folder and changes into it (and, before starting the client, into the
// package folder "Halvory" inside it), so the current folder of the process is
// changed when it returns. It refuses to go on when the server's launcher
// version differs from LAUNCHER_VERSION, brings the survey package up to date
// (again when argv[1] is exactly "-f"), installs the game data, starts
// "brindelclient.exe" with no arguments and waits for it. Every way the run can
// end shows at most one message through `ui` and gives the exit code returned:
// 0 when the client ran, when the launcher version could not be checked and
// when the launcher is out of date; 1 for every other failure. Files the
// sequence must read but cannot, and a missing client program, end the process
// through the fatal stop. Downloads go to `base_url` (no trailing slash).
#ifndef BRINDEL_LAUNCHER_LAUNCHER_SEQUENCE_H_
#define BRINDEL_LAUNCHER_LAUNCHER_SEQUENCE_H_

#include <string>

#include "user_interface.h"

namespace launcher {

int run_launcher(UserInterface& ui, int argc, char** argv, const std::string& base_url);

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_LAUNCHER_SEQUENCE_H_
