/*
 * Holds a zip local header to the package index's line for the same entry and words the first
 * difference found. The checks run from the signature, without which the other fields mean
 * nothing, to the sizes, and stop at the first fault.
 */
#include "archive_layout.h"

namespace launcher {

std::string layout_fault_at(const IndexEntry& line, const std::string& what) {
  return "entry \"" + line.name + "\" at byte " + std::to_string(line.offset) + ": " + what;
}

std::optional<std::string> local_header_fault(const ZipLocalHeader& header,
                                              const IndexEntry& line) {
  if (!header.has_signature())
    return layout_fault_at(line, "no local header");
  if (header.name != line.name)
    return layout_fault_at(line, "the local header names another entry");
  // Agreeing with the index is not enough: a method of 12 in both the header and the line is still
  // a fault.
  if (header.method != line.method ||
      (header.method != kZipMethodStored && header.method != kZipMethodDeflated &&
       header.method != kZipMethodZstandard)) {
    return layout_fault_at(line, "another compression method (" + std::to_string(header.method) +
                                     ", the index " + std::to_string(line.method) + ")");
  }
  if (header.asks_for_encryption())
    return layout_fault_at(line, "the local header asks for encryption");
  // The CRC-32 and sizes follow the data here, so they are not compared; the checks above hold for
  // such entries too.
  if (header.has_data_descriptor())
    return std::nullopt;
  if (header.crc32 != line.crc32)
    return layout_fault_at(line, "the local header's CRC-32 is not the index's");
  if (header.compressed != line.compressed || header.size != line.size) {
    return layout_fault_at(line, "the local header's sizes (" + std::to_string(header.compressed) +
                                     " compressed, " + std::to_string(header.size) +
                                     ") are not the index's (" + std::to_string(line.compressed) +
                                     ", " + std::to_string(line.size) + ")");
  }
  return std::nullopt;
}

}  // namespace launcher
