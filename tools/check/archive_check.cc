/*
 * Compares a downloaded archive with its index and with the server's answers to range requests,
 * and words each mismatch as a finding that says what to do about it. The index check works on
 * local files alone. The range check sends its two fetches through one RangeSession, then uses the
 * validator that session holds to build a final probe that must not match. Both checks return
 * after their first finding, so a later step can count on the earlier ones having passed. The
 * local archive is the reference for the bytes, so it has to be the one the manifest line
 * describes.
 */
#include "archive_check.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "describe_zip.h"
#include "distribution_names.h"
#include "http_answer.h"
#include "http_probe.h"
#include "index_difference.h"
#include "package_index.h"
#include "publish_error.h"
#include "range_session.h"

namespace check {
namespace {

namespace fs = std::filesystem;

// About a small entry's local header and data: enough to see that the bytes
// are the archive's, short enough to cost nothing.
constexpr std::uint64_t kRangeBytes = 4096;
// What a server answers when it sets the range aside and sends the full file; a served range would
// be 206.
constexpr long kWholeFileStatus = 200;

// A file that cannot be opened gives an empty string and no error, so callers notice it only
// through the parse or comparison that follows.
std::string read_whole(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Returns fewer bytes than asked for when the file ends early, and none when it cannot be opened.
// The buffer is allocated at full length up front, so `length` should stay small; the caller asks
// for at most kRangeBytes.
std::string read_span(const fs::path& file, std::uint64_t first, std::uint64_t length) {
  std::ifstream in(file, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(first));
  std::string bytes(static_cast<std::size_t>(length), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(length));
  // If 4096 bytes are asked for and 1000 remain, gcount() is 1000 and the zero filling behind them
  // is cut off; otherwise it would pass for file content.
  bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  return bytes;
}

// A validator that names no version the server has: an entity tag where the
// server gave one, else a date long before any publication.
std::string other_validator(const std::string& validator) {
  // The result keeps to the validator's kind, tag for tag and date for date, and each kind has a
  // second value in case the server uses the first one itself. An empty validator is no tag and
  // gets the first date.
  if (launcher::is_strong_etag(validator))
    return validator == "\"brindel-check\"" ? "\"brindel-check-other\"" : "\"brindel-check\"";
  return validator == "Thu, 01 Jan 1970 00:00:00 GMT" ? "Fri, 02 Jan 1970 00:00:00 GMT"
                                                      : "Thu, 01 Jan 1970 00:00:00 GMT";
}

// Begins with a semicolon because it is appended to an unfinished sentence in the no-ranges
// warnings.
const char* kWholeArchive =
    "; updates download the whole archive instead of the entries that changed";

}  // namespace

// Reports at most one finding. An index that does not parse ends the check, as there is nothing to
// compare with the archive; otherwise the archive is described afresh and the two descriptions are
// compared.
void check_index(const fs::path& archive_file, const fs::path& index_file,
                 ServerFindings& findings) {
  const std::string file = launcher::kServerPackageIndex;
  const std::string shown = participant_message(file);
  const launcher::PackageIndexParse parsed = launcher::parse_package_index(read_whole(index_file));
  if (!parsed.ok()) {
    findings.error(FindingCode::kIndexDiffers, file,
                   "line " + std::to_string(parsed.bad_line) +
                       " is not a package index line: participants see " + shown +
                       "; run \"resign\", which writes the index anew from the archive.");
    return;
  }
  std::optional<std::string> difference;
  // An archive that cannot be described throws PublishError. Turning that into a difference
  // reports it under the same finding code instead of ending the whole check.
  try {
    difference = publish::index_difference(publish::describe_zip(archive_file), parsed.index);
  } catch (const publish::PublishError& error) {
    difference =
        std::string("the archive cannot be read as the index describes it: ") + error.what();
  }
  if (difference) {
    findings.error(FindingCode::kIndexDiffers, file,
                   "does not describe " + std::string(launcher::kServerPackageArchive) + " (" +
                       *difference +
                       "): the launcher refuses the package as it arrives and "
                       "participants see " +
                       shown + "; run \"resign\", which writes the index anew from the archive.");
  }
}

void check_ranges(const CheckSetup& setup, const launcher::ManifestFile& line,
                  const fs::path& archive_file, const fs::path& folder, ServerFindings& findings) {
  // For size 0, `line.size - 1` below would wrap around, and for size 1 the only range is the
  // whole file. From size 2 on, the range is a true part: bytes 1-1.
  if (line.size < 2)
    return;
  const std::string file = launcher::kServerPackageArchive;
  const std::string url = file_url(findings.server(), file.c_str());
  // Both ends are inclusive. A size of 10000 gives 5000-9095, exactly 4096 bytes; a size of 100
  // gives 50-99, where the end of the file is the limit.
  const std::uint64_t first = line.size / 2;
  const std::uint64_t last = std::min(line.size - 1, first + kRangeBytes - 1);
  const std::string expected = read_span(archive_file, first, last - first + 1);
  const fs::path span = folder / (file + ".span");
  const std::string asked = "bytes " + std::to_string(first) + "-" + std::to_string(last);
  launcher::RangeSession session(url, line.size, setup.options);
  // Both passes make the same call. What differs is the session, which after the first answer
  // holds a validator to guard the second request with, so it must not be created anew inside the
  // loop.
  for (const char* which : {"a range", "a range guarded by If-Range with its own validator"}) {
    const launcher::RangeAnswer answer = session.fetch(first, last, span.c_str());
    if (answer.end == launcher::RangeAnswer::End::kFailed) {
      findings.error(FindingCode::kRangeFailed, file,
                     std::string("asked for ") + which + " (" + asked + "), the request failed (" +
                         answer.failure + "): updates by range end with " +
                         participant_message(file) +
                         "; allow Range requests on this file, or look into the server's "
                         "errors.");
      return;
    }
    if (answer.end == launcher::RangeAnswer::End::kNotRanged) {
      findings.warning(FindingCode::kNoRanges, file,
                       std::string("asked for ") + which + " (" + asked +
                           "), not answered with "
                           "it (" +
                           answer.failure + ")" + kWholeArchive +
                           "; allow Range requests and give the file a strong ETag or a "
                           "Last-Modified.");
      return;
    }
    // Comparing whole strings catches a wrong length as well as wrong bytes.
    if (read_whole(span) != expected) {
      findings.warning(FindingCode::kNoRanges, file,
                       std::string("asked for ") + which + " (" + asked +
                           "), answered with bytes that are not the archive's" + kWholeArchive +
                           "; check what is in front of the server (a proxy, a CDN).");
      return;
    }
  }
  const std::string validator = session.validator().value_or("");
  const std::string other = other_validator(validator);
  // Asks for the same range with a validator that cannot match, so a server that honours If-Range
  // has to ignore the range and answer 200. A 206 would mean it hands out parts without regard to
  // the version.
  const ProbeAnswer whole =
      probe_head({url, std::to_string(first) + "-" + std::to_string(last), other}, setup.options);
  // The status is looked at only after `answered`; a probe without an answer falls through to the
  // warning, which then quotes its failure text.
  if (whole.answered && whole.status == kWholeFileStatus)
    return;
  findings.warning(
      FindingCode::kIfRangeIgnored, file,
      "asked for " + asked + " with \"If-Range: " + other + "\", a version it is not, answered " +
          (whole.answered ? "with HTTP status " + std::to_string(whole.status)
                          : "not at all (" + whole.failure + ")") +
          " instead of the whole file: a launcher that goes on with a part of an earlier archive "
          "gets bytes of the new one, fails its hash and downloads the whole archive again; "
          "make the server honour If-Range (" +
          validator + ").");
}

}  // namespace check
