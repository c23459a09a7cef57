// Fetching the package index that every entry of the package is held to.
//
// Contract: fetch_package_index() runs with the working folder current, with
// the run's `options`, and shows nothing but its one message when it fails.
// It downloads the server's package index (kServerPackageIndex, no
// indicator), held to its manifest line when the source verifies and capped
// at kPackageIndexMaxBytes while it arrives either way, reads it strictly
// (package_index.h) and removes the downloaded copy. An index that the
// manifest does not list, whose line is beyond the cap, whose body is not
// the line's or is beyond the cap, or that is malformed ends the run with
// the verification message; an index that could not be downloaded at all
// ends it with "Could not download latest version."; either way the support
// log says why. `end` holds the exit code then, and `index` nothing.
// A launcher that verifies nothing keeps working with a server that offers
// only the package archive and its version files: when the server answers
// that it has no index (404 or 410), both `index` and `end` are empty, the
// support log says so, and the package is held to its own central directory
// and the entry rules alone (package_install.h). A launcher that verifies
// never goes on without the index its manifest lists.
#ifndef BRINDEL_LAUNCHER_INDEX_STEP_H_
#define BRINDEL_LAUNCHER_INDEX_STEP_H_

#include <optional>

#include "file_source.h"
#include "package_index.h"
#include "run_options.h"
#include "step_result.h"
#include "user_interface.h"

namespace launcher {

struct IndexStep {
  std::optional<PackageIndex> index;
  Outcome end;

  // The package goes on without an index: the server has none.
  bool without_index() const { return !index && !end; }
};

IndexStep fetch_package_index(UserInterface& ui, const FileSource& source,
                              const RunOptions& options);

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_INDEX_STEP_H_
