// What an installation that ended tells the support log besides its end.
//
// Contract: log_kept_files() writes one line (dropped_file_kept_line) for
// each file the package no longer has that the installation left in place
// because it no longer held what the earlier index listed, in the order the
// installation met them; nothing for an installation that kept none.
#ifndef BRINDEL_LAUNCHER_INSTALL_REPORT_H_
#define BRINDEL_LAUNCHER_INSTALL_REPORT_H_

#include "package_install.h"

namespace launcher {

void log_kept_files(const InstallResult& installed);

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_INSTALL_REPORT_H_
