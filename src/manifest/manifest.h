// The manifest: a short signed text that lists every served file with its
// size and hash, so that a launcher can tell the survey team's files from
// anyone else's.
//
// Contract: the text is ASCII, one item per line, every line ended by a line
// feed alone, fields separated by one space:
//
//   halvory-manifest 2
//   serial <decimal>
//   expires <YYYY-MM-DDTHH:MM:SSZ>
//   rollout <share, 0 to 99> <replaced package version>   (optional)
//   file <name> <size in bytes, decimal> <BLAKE3-256 hash, 64 lower-case hex>
//   ...                                  (one or more file lines)
//   signature <public key text> <Ed25519 signature, base64>
//
// Everything before the signature line is the body; the signature covers
// exactly its bytes (manifest_signature.h). The format line names this
// version of the format, its hash and its signature scheme; only this version
// is read, any other format line is malformed (version 1 listed BLAKE2b-256
// hashes, which no version-2 reader could check). Decimals have no
// sign and no leading zero; a serial fits 64 bits, a size is at most
// 2^63 - 1. A name is 1 to 128 characters from A-Z a-z 0-9 . _ - and does not
// begin with "." or "-", so it can never name a path; no name appears twice.
// The rollout line is there only while a publication reaches part of the
// installations: those whose installed package version (its first line) is
// the replaced one and whose group (0 to 99) lies below the share; a full
// rollout has no line, which is also how every earlier manifest reads. The
// replaced version is the rest of the line, 1 to kMaxReplacedVersionLength
// characters of printable ASCII and single spaces, neither first nor last.
// The file lines keep the order they were given in; the publishing tool
// writes them in the order of kServedFiles. A whole manifest is at most
// kManifestMaxBytes long.
//
// parse_manifest_body reads a body and refuses anything else, naming the
// first line at fault; format_manifest_body writes one that it accepts (for
// a Manifest whose names, sizes and time are within those limits). Neither
// throws.
#ifndef BRINDEL_LAUNCHER_MANIFEST_H_
#define BRINDEL_LAUNCHER_MANIFEST_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "file_hash.h"
#include "manifest_error.h"

namespace launcher {

constexpr std::size_t kManifestMaxBytes = 64 * 1024;
constexpr const char* kManifestFormatLine = "halvory-manifest 2";

constexpr unsigned kFullRollout = 100;
constexpr std::size_t kMaxReplacedVersionLength = 200;

// A rollout under way: the publication reaches installations of `replaces`
// only in groups below `share` (below kFullRollout).
struct Rollout {
  unsigned share = 0;
  std::string replaces;
  bool operator==(const Rollout& other) const {
    return share == other.share && replaces == other.replaces;
  }
};

// Whether `version` can stand in a rollout line: printable ASCII, single
// spaces inside, 1 to kMaxReplacedVersionLength characters.
bool valid_replaced_version(std::string_view version);

struct ManifestFile {
  std::string name;
  std::uint64_t size = 0;
  FileHash hash{};
};

struct Manifest {
  std::uint64_t serial = 0;
  // Seconds since 1970-01-01T00:00:00Z.
  std::int64_t expires = 0;
  // None: the publication is for every installation.
  std::optional<Rollout> rollout;
  std::vector<ManifestFile> files;
};

struct ManifestParse {
  ManifestError error = ManifestError::kNone;
  // 1-based line of the text at fault; 0 when the fault is not in one line.
  std::size_t line = 0;
  Manifest manifest;
  bool ok() const { return error == ManifestError::kNone; }
};

ManifestParse parse_manifest_body(std::string_view body);
std::string format_manifest_body(const Manifest& manifest);

// The line for `name`; nullptr when the manifest does not list it.
const ManifestFile* find_manifest_file(const Manifest& manifest, std::string_view name);

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_MANIFEST_H_
