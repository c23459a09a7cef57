/*
 * Logs the kept paths; installation_end() writes the same lines, so calling both repeats them.
 */
#include "install_report.h"

#include <string>

#include "support_log.h"
#include "support_log_lines.h"

namespace launcher {

void log_kept_files(const InstallResult& installed) {
  for (const std::string& path : installed.kept) support_log(dropped_file_kept_line(path));
}

}  // namespace launcher
