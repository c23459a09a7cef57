// One patch from an old content to a new one, in Zstandard's patch mode.
//
// Contract: make_patch() gives one Zstandard frame that decodes to `after`
// with `before` referenced as its prefix (ZSTD_DCtx_refPrefix): its window
// spans both, and it records the content size (no checksum: the package
// index's BLAKE3 holds the result). Both must be at most
// kPatchContentMaxBytes; the frame is made at kPatchLevel, single-threaded,
// so the same contents give the same bytes with the same libzstd.
// patch_result() decodes such a frame with `before` as its prefix into at
// most `largest` bytes; nothing when it does not decode within them. Every
// other failure throws PublishError.
#ifndef BRINDEL_TOOLS_PUBLISH_PATCH_MAKER_H_
#define BRINDEL_TOOLS_PUBLISH_PATCH_MAKER_H_

#include <cstddef>
#include <optional>
#include <vector>

namespace publish {

// Zstandard's strongest level short of the "ultra" ones, whose larger
// windows and tables the launcher would have to allow for: patches are made
// once and fetched by every participant, so a slow search pays.
constexpr int kPatchLevel = 19;

using Bytes = std::vector<unsigned char>;

Bytes make_patch(const Bytes& before, const Bytes& after);

std::optional<Bytes> patch_result(const Bytes& before, const Bytes& patch, std::size_t largest);

}  // namespace publish

#endif  // BRINDEL_TOOLS_PUBLISH_PATCH_MAKER_H_
