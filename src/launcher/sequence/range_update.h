// An update of the package that fetches only the entries that changed, as
// byte ranges of the same archive on the same server, each checked against
// the package index, with the whole archive as the way back.
//
// Contract: update_by_ranges() runs with the working folder current, for a
// due package whose index (`index`) is trusted and whose archive the
// manifest lists (`archive`: its size is the archive's), from the first
// base that archive_bases() gives (file_source.h: the one the installation's
// group chose, unless it was passed over). It finds the
// entries the installed files do not match (changed_entries.h) and plans
// the spans that hold them (range_plan.h); when those come to more than
// half of the archive, or cannot be planned, nothing is asked for. Else,
// under "Downloading game data..." with the progress counting the planned
// bytes, it asks the server's archive for each span in turn over one
// connection (range_session.h), trying a request that failed for a passing
// reason again as a download is (the same pacing, download_retries.h:
// Retry-After, the caption while it waits, retries given back by real
// progress),
// and stages each span as it arrives (range_staging.h). Before them, where
// the index lists patches and the manifest lists the patch file
// (kServerPackagePatches), the entries whose installed file is a patch's
// base (changed_entries.h) are asked of the patch file instead, by the spans
// that hold their patches (patch_plan.h), over a connection of its own, and
// each patch is applied and held to its line as it is staged; a patch that
// is refused or cannot be fetched sends its entry to the archive's spans
// (the support log says why), so no patch ever ends the update. The half
// of the archive is held to the patches' spans and the archive's together.
// Once every span is
// staged it installs them under "Extracting..." (install_changed,
// package_install.h) and removes the archive kept from an earlier version,
// which is no longer the server's. The support log tells how many entries
// and bytes came by range out of how many, how many of those entries came
// by patch and what that saved against their stored bytes, or why the
// update went back to the whole archive.
//
// It ends as:
// - kInstalled: the package is installed as `index` lists it.
// - kWholeArchive: too much changed, the server did not answer a request
//   with exactly its range (a 200, a 416, another range or validator), it
//   answered one with an error status (any 4xx, a 5xx after its retries: a
//   proxy or firewall that refuses ranges still passes plain GETs), a span
//   did not stage whole (its entries differ from the index, or it could not
//   be unpacked or written), or a request got no answer for good while
//   copies of the server remain to be tried (the server is then passed
//   over, file_source.h): nothing was installed and the
//   staging is gone; the caller downloads the whole archive.
// - kEnded: the run ends with `end`, its message shown: the free-space
//   message when the changed entries do not fit, "Could not download latest
//   version." when a request got no answer for good (the next run goes on with
//   what is still missing), "Could not extract latest version." when the
//   installation failed; an item of the client's own in the way, or a file
//   held open (with the message that asks to close the survey's programs),
//   is named in the support log and marks the installation as cut short, so
//   that the next run repairs it by ranges.
#ifndef BRINDEL_LAUNCHER_RANGE_UPDATE_H_
#define BRINDEL_LAUNCHER_RANGE_UPDATE_H_

#include "file_source.h"
#include "manifest.h"
#include "package_index.h"
#include "run_options.h"
#include "step_result.h"
#include "user_interface.h"

namespace launcher {

struct RangeUpdate {
  enum class End { kInstalled, kWholeArchive, kEnded } end = End::kWholeArchive;
  Outcome outcome;  // for kEnded
};

RangeUpdate update_by_ranges(UserInterface& ui, const FileSource& source,
                             const ManifestFile& archive, const PackageIndex& index,
                             const RunOptions& options);

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_RANGE_UPDATE_H_
