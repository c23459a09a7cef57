// Staging the entries of one span of the package archive, fetched on its own
// with a Range request, so that an update unpacks only what changed.
//
// Contract: stage_span() runs with the working folder current. It reads the
// file at `span_path`, which must hold the archive's bytes from span.first
// to span.last (range_plan.h), and stages the span's entries into `folder`
// on every core (stage_indexed, entry_staging.h), each held to its line of
// `index` as a complete archive's would be: its local header where the
// line's offset says, with the line's name, method and sizes, and at its
// end its size, CRC-32 and BLAKE3.
// The installed version file is held back in the result. It gives
// what it staged when every entry of the span was staged whole; else
// nothing, and `fault` then says what differed from the index (empty when
// the span could not be read or written for another cause: a full disk, a
// missing file). Entries already in `folder` from other spans stay.
#ifndef BRINDEL_LAUNCHER_SPAN_STAGE_H_
#define BRINDEL_LAUNCHER_SPAN_STAGE_H_

#include <filesystem>
#include <optional>
#include <string>

#include "package_index.h"
#include "range_plan.h"
#include "staged_entry.h"

namespace launcher {

std::optional<Staged> stage_span(const char* span_path, const ByteSpan& span,
                                 const PackageIndex& index, const std::filesystem::path& folder,
                                 std::string& fault);

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_SPAN_STAGE_H_
