// The staging of an update by ranges: the spans of the package archive that
// hold the changed entries, staged one after another as they arrive, and
// then installed together.
//
// Contract: a RangeStaging is made, with the working folder current, for one
// update held to `index`; it makes the staging folder (kStagingFolder)
// afresh, and made() tells whether that worked. add() stages one span whose
// bytes were stored in `span_path` (span_stage.h), each entry held to its
// line; false when the span did not stage whole, `fault` then saying what
// differed from the index (empty for another cause). add_patched() stages
// the file entry that `patch` makes, from the installed file and the
// patch's `bytes` (patch_apply.h); false when the patch was refused, `fault`
// then saying why, and the entry must come by its range instead; an entry
// comes either way, never both. install() installs
// what every span added (install_changed, package_install.h), the entries
// no span brought being installed already, found so with the stamps in
// `unchanged` (changed_entries.h). The staging folder is gone once the
// RangeStaging is, whatever happened. The index and `unchanged` must
// outlive it.
#ifndef BRINDEL_LAUNCHER_RANGE_STAGING_H_
#define BRINDEL_LAUNCHER_RANGE_STAGING_H_

#include <string>
#include <vector>

#include "installed_record.h"
#include "package_index.h"
#include "package_install.h"
#include "range_plan.h"
#include "staged_entry.h"

namespace launcher {

class RangeStaging {
 public:
  RangeStaging(const PackageIndex& index, const UnchangedFiles& unchanged);
  ~RangeStaging();
  RangeStaging(const RangeStaging&) = delete;
  RangeStaging& operator=(const RangeStaging&) = delete;

  bool made() const { return made_; }
  bool add(const char* span_path, const ByteSpan& span, std::string& fault);
  bool add_patched(const IndexPatch& patch, const std::vector<unsigned char>& bytes,
                   std::string& fault);
  InstallResult install();

 private:
  const PackageIndex& index_;
  const UnchangedFiles& unchanged_;
  PackageIndex lines_;  // of every entry staged so far, in order
  Staged staged_;
  // The entries patches made, moved after the spans' (their folders are
  // installed already: their bases stand in them).
  PackageIndex patched_lines_;
  std::vector<StagedEntry> patched_;
  bool made_ = false;
};

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_RANGE_STAGING_H_
