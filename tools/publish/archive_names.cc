/*
 * Walks the entries once in the order given, testing each name by itself before looking for an
 * earlier one with the same folded key, so the first offender is the one reported.
 */
#include "archive_names.h"

#include <map>
#include <optional>

#include "package_index.h"
#include "publish_error.h"

namespace publish {
namespace {

// The key under which Windows finds a name: its case and a folder's
// trailing "/" do not count.
std::string windows_key(const std::string& stored) {
  std::string key = stored;
  if (!key.empty() && key.back() == '/') {
    key.pop_back();
  }
  for (char& c : key) {
    // Only A to Z change, and bytes outside ASCII stay as they are: "Maps/README/" gives
    // "maps/readme", the key a file "maps/readme" has too.
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return key;
}

}  // namespace

void check_archive_names(const std::vector<ArchiveName>& names) {
  std::map<std::string, const ArchiveName*> seen;
  for (const ArchiveName& name : names) {
    if (const std::optional<std::string> fault = launcher::entry_name_fault(name.stored)) {
      throw PublishError("The package holds " + name.shown + ", stored as \"" + name.stored +
                         "\", a name that launchers refuse: " + *fault + ".");
    }
    // On a repeated key emplace inserts nothing, so `earlier` still leads to the first holder.
    const auto [earlier, added] = seen.emplace(windows_key(name.stored), &name);
    if (!added) {
      throw PublishError("The package holds " + earlier->second->shown + " and " + name.shown +
                         ", whose names differ only in case: Windows takes them for one.");
    }
  }
}

}  // namespace publish
