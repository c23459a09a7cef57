// Where the sequence's files come from, and, when the launcher verifies,
// what they must be.
//
// Contract: a FileSource is the server's address (no trailing slash) and the
// manifest accepted for this run, or none when the launcher was built without
// a key and verifies nothing. listed_line() is the manifest's line for a
// server file: null when the file is not listed (and so must not be used) or
// when nothing is verified. kept_copy_matches() tells whether a file kept
// from an earlier run may stand for the server file `server_name`: always
// when nothing is verified, else only when the manifest lists it and the
// local file has that line's size and hash; a listed file that differs is
// named in the support log, so that support can tell why it was not used.
//
// `mirrors` are copies of the server's folder, tried in turn after
// `base_url`: bases_to_try() gives the bases not passed over yet, in that
// order; pass_over() takes a base out for the rest of the run (the support
// log says so), once it did not answer, answered with an error, or served a
// file that failed its manifest line. With no mirrors it is `base_url`
// alone, and nothing is ever passed over.
//
// The package archive and its ranges, and the shareware archive, spread the
// load over the server and its mirrors: archive_bases() puts first the base
// that the installation's group (installation_group.h) chooses among all of
// them, group modulo their count, so the groups share them evenly, one
// installation keeps to one, and the groups below a rollout's share spread as
// evenly as all; then the others in turn, as bases_to_try() has them (a base
// passed over stays out). The first time in a run it names the chosen base in
// the support log. bases_for() is archive_bases() for the two archives and
// bases_to_try() for every other file. group_of() reads the group once per
// run, when first asked.
#ifndef BRINDEL_LAUNCHER_FILE_SOURCE_H_
#define BRINDEL_LAUNCHER_FILE_SOURCE_H_

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "manifest.h"

namespace launcher {

struct FileSource {
  std::string base_url;
  std::optional<Manifest> manifest;
  std::vector<std::string> mirrors = {};
  mutable std::set<std::string> passed_over = {};
  mutable std::optional<unsigned> group = {};
  mutable bool archive_base_named = false;

  bool verifies() const { return manifest.has_value(); }
};

const ManifestFile* listed_line(const FileSource& source, const char* server_name);

std::vector<std::string> bases_to_try(const FileSource& source);
std::vector<std::string> archive_bases(const FileSource& source);
std::vector<std::string> bases_for(const FileSource& source, const char* server_name);
unsigned group_of(const FileSource& source);
void pass_over(const FileSource& source, const std::string& base, const std::string& why);

bool kept_copy_matches(const FileSource& source, const char* server_name, const char* local_path);

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_FILE_SOURCE_H_
