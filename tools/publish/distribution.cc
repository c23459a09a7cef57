/*
 * Checks the inputs of a publication and writes its files in an order that later steps depend on.
 * The checks and the reading of earlier publications come first, while the output folder is still
 * untouched. One index object then links the writing steps: the package archive produces it, the
 * patch file is made from it and that archive, and it is saved once its patches are filled in. The
 * package version is written at the very end.
 */
#include "distribution.h"

#include <algorithm>
#include <climits>

#include "atomic_file.h"
#include "distribution_names.h"
#include "index_file.h"
#include "package_archive.h"
#include "package_folder.h"
#include "patch_writer.h"
#include "publish_error.h"
#include "zip_writer.h"

namespace publish {
namespace {

namespace fs = std::filesystem;

void check_version_text(const std::string& version) {
  if (version.empty()) {
    // An empty version file reaches the launcher as no file at all.
    throw PublishError("The package version is empty.");
  }
  // The version is stored as one line, and folder_package_version reads back just the first:
  // "1.2", a line feed and "beta" would return as "1.2".
  if (version.find_first_of("\r\n") != std::string::npos) {
    throw PublishError("The package version must be one line; it holds a line end.");
  }
}

void check_game_data(const fs::path& game_data) {
  // With an error code, a path that cannot be examined is reported like a missing file; a folder
  // is refused too.
  std::error_code error;
  if (!fs::is_regular_file(game_data, error)) {
    throw PublishError("The game data file " + game_data.string() + " does not exist.");
  }
}

// Published twice, an output inside the package would be packed into itself.
void check_output_outside(const fs::path& package_folder, const fs::path& output_folder) {
  // weakly_canonical resolves links and ".." and accepts an output folder that does not exist yet.
  const fs::path package = fs::weakly_canonical(package_folder);
  const fs::path output = fs::weakly_canonical(output_folder);
  const auto first_difference =
      std::mismatch(package.begin(), package.end(), output.begin(), output.end()).first;
  // Paths are compared by whole components: for the package /a/pkg, the output /a/pkg/out uses up
  // the package path and is refused, as is /a/pkg itself, while /a/pkg2 differs in its last
  // component and passes.
  if (first_difference == package.end()) {
    throw PublishError("The distribution folder " + output_folder.string() +
                       " lies inside the package folder " + package_folder.string() + ".");
  }
}

// The output folder is written over before the earlier files are read.
void check_previous_elsewhere(const std::vector<fs::path>& previous,
                              const fs::path& output_folder) {
  // Both sides are made canonical so that another spelling of the output folder, or a link to it,
  // is recognised.
  const fs::path output = fs::weakly_canonical(output_folder);
  for (const fs::path& folder : previous) {
    if (fs::weakly_canonical(folder) == output) {
      throw PublishError("The earlier distribution " + folder.string() +
                         " is the folder being written; copy it elsewhere first.");
    }
  }
}

void write_shareware_archive(const fs::path& target, const fs::path& game_data) {
  write_atomically(target, [&](const fs::path& temporary) {
    const std::string top = launcher::kSharewareFolder;
    const std::string data_folder = top + "/" + launcher::kGameDataFolder;
    ZipWriter zip(temporary);
    zip.add_folder(top);
    zip.add_folder(data_folder);
    zip.add_file(data_folder + "/" + launcher::kGameDataFileName, game_data, false);
    // Has to run inside the callback, so that the archive is complete before write_atomically puts
    // it in the target's place.
    zip.finish();
  });
}

}  // namespace

int parse_launcher_version(const std::string& text) {
  long long value = 0;
  for (const char c : text) {
    // Testing the value before multiplying keeps the sum far inside a long long: from at most
    // 2147483647 it grows to at most 21474836479. The text "2147483648" passes the loop and is
    // refused by the range test after it.
    if (c < '0' || c > '9' || value > INT_MAX) {
      value = -1;
      break;
    }
    value = value * 10 + (c - '0');
  }
  // An empty text leaves the value at 0, so it needs its own test. Leading zeros are accepted:
  // "007" gives 7.
  if (text.empty() || value < 0 || value > INT_MAX) {
    throw PublishError("The launcher version \"" + text + "\" is not a whole number.");
  }
  return static_cast<int>(value);
}

void publish_distribution(const DistributionInputs& inputs) {
  check_version_text(inputs.package_version);
  check_game_data(inputs.game_data);
  const std::vector<PackageEntry> entries = scan_package(inputs.package_folder);
  check_package_names(entries);
  check_output_outside(inputs.package_folder, inputs.output_folder);
  check_previous_elsewhere(inputs.previous, inputs.output_folder);
  // Read before anything is written, so an earlier folder that is refused leaves the output
  // unchanged.
  const std::vector<EarlierPublication> earlier = read_earlier_publications(inputs.previous);

  std::error_code error;
  // A folder that already exists is no error, which lets a publication replace the one before it.
  fs::create_directories(inputs.output_folder, error);
  if (error) {
    throw PublishError("Cannot make the distribution folder " + inputs.output_folder.string() +
                       ": " + error.message() + ".");
  }
  const fs::path& out = inputs.output_folder;
  write_shareware_archive(out / launcher::kServerSharewareArchive, inputs.game_data);
  write_text_atomically(out / launcher::kServerLauncherVersion,
                        std::to_string(inputs.launcher_version) + "\n");
  launcher::PackageIndex index = write_package_archive(
      out / launcher::kServerPackageArchive, entries, inputs.package_version, inputs.compression);
  // Needs the finished archive on disk and the index describing it; the index file must wait until
  // the returned patches are stored in it.
  index.patches = write_patch_file(out / launcher::kServerPackagePatches,
                                   out / launcher::kServerPackageArchive, index, earlier);
  write_index_file(out, index);
  write_text_atomically(out / launcher::kServerPackageVersion, inputs.package_version + "\n");
}

}  // namespace publish
