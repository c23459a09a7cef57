// The package archive as an update reads it: its index against the
// archive's own records, and the byte ranges an update by range asks for.
//
// Contract: check_index() holds the package index in `index_file` to the
// archive in `archive_file` (both as downloaded and held to their manifest
// lines): an error (index-differs) when the index does not read as one
// (package_index.h) or when the archive, read from its own records and
// bytes (describe_zip.h: every local header at its line's offset with that
// name and method, its compressed bytes there, its sizes, CRC-32 and hash),
// differs from it (index_difference.h); the launcher refuses such a package
// while it arrives.
//
// check_ranges() asks the server's archive, `line` long, for one range as an
// update by range asks (range_session.h, the launcher's own code), then for
// the same range again, guarded by the validator of the first answer, and
// last with an If-Range naming another version of the file (http_probe.h).
// A first or second answer that is not exactly that range (a 200, another
// range, no strong validator, bytes that are not those of `archive_file`)
// is a warning, no-ranges: updates take the whole archive instead. One that
// fails outright (an error status, no answer) is an error, range-failed: an
// update by range then ends the run. A last answer that is anything but
// the whole file (200) is a warning, if-range-ignored: a launcher that goes
// on with a part of an earlier archive then gets bytes of the new one, fails
// its hash and downloads the whole file again. The ranges' bodies go into
// `folder`.
#ifndef BRINDEL_TOOLS_CHECK_ARCHIVE_CHECK_H_
#define BRINDEL_TOOLS_CHECK_ARCHIVE_CHECK_H_

#include <filesystem>

#include "check_setup.h"
#include "manifest.h"
#include "server_findings.h"

namespace check {

void check_index(const std::filesystem::path& archive_file, const std::filesystem::path& index_file,
                 ServerFindings& findings);

void check_ranges(const CheckSetup& setup, const launcher::ManifestFile& line,
                  const std::filesystem::path& archive_file, const std::filesystem::path& folder,
                  ServerFindings& findings);

}  // namespace check

#endif  // BRINDEL_TOOLS_CHECK_ARCHIVE_CHECK_H_
