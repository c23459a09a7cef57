/*
 * Maps the result of an installation to a message, a log line and the state left for the next run.
 * The kept files are logged before success is tested, since a successful installation can have
 * them too.
 */
#include "installation_end.h"

#include <cstdio>
#include <string>

#include "fixed_names.h"
#include "support_log.h"
#include "support_log_lines.h"

namespace launcher {

Outcome installation_end(UserInterface& ui, const StepResult& step, const InstallResult& install,
                         PackageRoad road) {
  for (const std::string& path : install.kept) support_log(dropped_file_kept_line(path));
  if (step)
    return std::nullopt;
  // Comes before the switch, whose default case would delete an archive that merely did not fit.
  if (step.shortage)
    return end_failed(ui, step, kMessageCannotExtractPackage);
  const bool from_archive = road == PackageRoad::kArchive;
  switch (install.end) {
    case InstallResult::End::kDiffers:
      support_log(archive_differs_line(kLocalPackageArchive, install.detail));
      std::remove(kLocalPackageArchive);
      return end_with(ui, kMessageCannotDownloadPackage, kExitFailure);
    // Here and for kInUse the archive stays, as the obstacle lies in the folder and not in the
    // package.
    case InstallResult::End::kBlocked:
      support_log(item_in_the_way_line(install.detail));
      mark_installation_unfinished();
      return end_with(ui, kMessageCannotExtractPackage, kExitFailure);
    case InstallResult::End::kInUse:
      support_log(item_in_use_line(install.detail, from_archive));
      mark_installation_unfinished();
      return end_with(ui, kMessageFilesInUse, kExitFailure);
    default:
      // A damaged archive would otherwise be installed again by the next run
      // in place of a download.
      if (from_archive)
        std::remove(kLocalPackageArchive);
      return end_with(ui, kMessageCannotExtractPackage, kExitFailure);
  }
}

}  // namespace launcher
