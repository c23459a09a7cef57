// The launcher's whole run, from the version check to the end of the client.
//
// Contract: run_launcher() makes the working folder "Halvory" in the current
// folder and changes into it (and, before starting the client, into the
// package folder "Halvory" inside it), so the current folder of the process is
// changed when it returns. It holds the lock kRunLockName in the working
// folder for its whole run (platform/run_lock.h): when another process holds
// it, the run shows "brindellauncher is already running.\nPlease wait until
// it has finished." and ends with exit code 0, having written nothing else;
// a lock that cannot be taken for any other cause does not stop the run.
// It refuses to go on when the server's launcher
// version differs from LAUNCHER_VERSION, brings the survey package up to date
// (again when argv[1] is exactly "-f"), installs the game data, starts
// "brindelclient.exe" with no arguments and waits for it. Every way the run can
// end shows at most one message through `ui` and gives the exit code returned:
// 0 when the client ran, when the launcher version could not be checked and
// when the launcher is out of date; 1 for every other failure. Files the
// sequence must read but cannot, and a missing client program, end the process
// through the fatal stop. Downloads go to `base_url` (no trailing slash), and
// file by file to the copies of its folder in `mirrors` in turn where it, or
// a copy before them, does not serve a file (file_source.h); the manifest may
// come from any of them. The
// run writes what it did, every message and question included, to the support
// log `options.support_log` in the working folder (support_log.h); a log that
// cannot be written changes nothing else about the run. Everything else the
// run is made with comes from `options` too (run_options.h): the moment it
// starts, the retries, the time-outs and the free space it counts on.
//
// With one or more keys in `trust` the run first fetches the server's signed
// manifest (server_manifest.h) and holds every later download to it; a
// server that does not answer at all ends the run as a launcher version that
// cannot be checked does, and one that answers without a manifest this
// launcher accepts ends it with "Could not verify the files on the
// server.\nPlease try again later." and exit code 1, before anything else is
// downloaded. A download that does not match its manifest line fails as that
// download fails otherwise. With no key nothing is verified, and the run
// writes one warning line to standard error saying so. Nothing else of the
// run writes to standard error or output, which the participant's program
// has nowhere to show: what went wrong reaches `ui` and the support log.
#ifndef BRINDEL_LAUNCHER_LAUNCHER_SEQUENCE_H_
#define BRINDEL_LAUNCHER_LAUNCHER_SEQUENCE_H_

#include <string>
#include <vector>

#include "manifest_trust.h"
#include "run_options.h"
#include "user_interface.h"

namespace launcher {

int run_launcher(UserInterface& ui, int argc, char** argv, const std::string& base_url,
                 const std::vector<std::string>& mirrors, const ManifestTrust& trust,
                 const RunOptions& options);

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_LAUNCHER_SEQUENCE_H_
