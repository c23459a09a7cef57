// How the package archive's entries are compressed, as the operator names it.
//
// Contract: parse_compression takes "deflate" (every launcher reads it) or
// "zstd" (one Zstandard frame per entry: smaller, but read only by
// launchers that know the method) and throws PublishError for anything else.
// compression_threads() is how many threads the compression may use: the
// processors this process may run on.
#ifndef BRINDEL_TOOLS_PUBLISH_COMPRESSION_H_
#define BRINDEL_TOOLS_PUBLISH_COMPRESSION_H_

#include <string>

namespace publish {

enum class Compression { kDeflate, kZstd };

constexpr const char* kDeflateName = "deflate";
constexpr const char* kZstdName = "zstd";

Compression parse_compression(const std::string& text);

unsigned compression_threads();

}  // namespace publish

#endif  // BRINDEL_TOOLS_PUBLISH_COMPRESSION_H_
