/*
 * Reads the finished archive anew with describe_zip and compares the outcome with the writer's
 * index through index_difference; a failed read and a mismatch both leave as a PublishError with
 * the same opening words.
 */
#include "index_check.h"

#include <optional>
#include <string>

#include "describe_zip.h"
#include "index_difference.h"
#include "publish_error.h"

namespace publish {

void check_archive_index(const std::filesystem::path& archive,
                         const launcher::PackageIndex& written) {
  const std::string failed = "The archive " + archive.string() + " does not read back as written: ";
  launcher::PackageIndex read;
  try {
    read = describe_zip(archive, DataDescriptors::kRefused);
  } catch (const PublishError& error) {
    throw PublishError(failed + error.what());
  }
  if (const std::optional<std::string> difference = index_difference(read, written)) {
    throw PublishError(failed + *difference + ".");
  }
}

}  // namespace publish
