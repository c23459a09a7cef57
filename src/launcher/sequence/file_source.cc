/*
 * Decides which servers a file is asked of and whether a kept copy may stand for it. What a run
 * learns (bases passed over, the group, whether the archive server was logged) is kept in mutable
 * members of the FileSource, so the run's fetches must share one object for it to carry over.
 */
#include "file_source.h"

#include <algorithm>

#include "distribution_names.h"
#include "installation_group.h"
#include "support_log.h"
#include "support_log_lines.h"

namespace launcher {

const ManifestFile* listed_line(const FileSource& source, const char* server_name) {
  if (!source.manifest)
    return nullptr;
  return find_manifest_file(*source.manifest, server_name);
}

std::vector<std::string> bases_to_try(const FileSource& source) {
  std::vector<std::string> all{source.base_url};
  all.insert(all.end(), source.mirrors.begin(), source.mirrors.end());
  std::vector<std::string> bases;
  for (const std::string& base : all) {
    if (source.passed_over.count(base) == 0)
      bases.push_back(base);
  }
  return bases;
}

unsigned group_of(const FileSource& source) {
  if (!source.group)
    source.group = installation_group();
  return *source.group;
}

std::vector<std::string> archive_bases(const FileSource& source) {
  std::vector<std::string> bases = bases_to_try(source);
  if (source.mirrors.empty())
    return bases;
  std::vector<std::string> all{source.base_url};
  all.insert(all.end(), source.mirrors.begin(), source.mirrors.end());
  const unsigned group = group_of(source);
  // Chosen from the full list, so passing a base over does not move the others' groups: with two
  // mirrors, group 7 gives 7 % 3 = 1, the first mirror.
  const std::string& chosen = all[group % all.size()];
  if (!source.archive_base_named) {
    source.archive_base_named = true;
    support_log(archive_server_line(chosen, group, all.size()));
  }
  // Only the chosen base moves: A, B, C with C chosen becomes C, A, B. If it was passed over, the
  // order stays.
  const auto at = std::find(bases.begin(), bases.end(), chosen);
  if (at != bases.end())
    std::rotate(bases.begin(), at, at + 1);
  return bases;
}

std::vector<std::string> bases_for(const FileSource& source, const char* server_name) {
  const std::string name = server_name;
  if (name == kServerPackageArchive || name == kServerSharewareArchive)
    return archive_bases(source);
  return bases_to_try(source);
}

void pass_over(const FileSource& source, const std::string& base, const std::string& why) {
  // insert() reports false for a base already in the set, so it is logged once.
  if (source.mirrors.empty() || !source.passed_over.insert(base).second)
    return;
  support_log(base_passed_over_line(base, why));
}

bool kept_copy_matches(const FileSource& source, const char* server_name, const char* local_path) {
  if (!source.verifies())
    return true;
  const ManifestFile* line = listed_line(source, server_name);
  if (line == nullptr)
    return false;
  // A file that cannot be hashed is refused like one that differs.
  const std::optional<FileDigest> digest = hash_file(local_path);
  if (digest && digest->size == line->size && digest->hash == line->hash)
    return true;
  support_log(kept_copy_refused_line(local_path, server_name));
  return false;
}

}  // namespace launcher
