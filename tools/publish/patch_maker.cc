#include "patch_maker.h"

#include <zstd.h>

#include <memory>
#include <string>

#include "package_index.h"
#include "publish_error.h"

namespace publish {
namespace {

struct CompressionContextFree {
  void operator()(ZSTD_CCtx* context) const { ZSTD_freeCCtx(context); }
};
struct DecompressionContextFree {
  void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
};

// Zstandard's smallest window, and the largest that a decoder allows by
// default, which spans two contents of the bound.
constexpr int kSmallestWindowLog = 10;
constexpr int kLargestWindowLog = 27;
static_assert(2 * launcher::kPatchContentMaxBytes <= std::uint64_t{1} << kLargestWindowLog);

// The smallest window that reaches from the end of the new content back to
// the start of the old one.
int window_log_for(std::size_t bytes) {
  int log = kSmallestWindowLog;
  while (log < kLargestWindowLog && (std::size_t{1} << log) < bytes) ++log;
  return log;
}

void check(std::size_t result, const char* what) {
  if (ZSTD_isError(result)) {
    throw PublishError(std::string("Cannot make a patch: ") + what + ": " +
                       ZSTD_getErrorName(result) + ".");
  }
}

}  // namespace

Bytes make_patch(const Bytes& before, const Bytes& after) {
  if (before.size() > launcher::kPatchContentMaxBytes ||
      after.size() > launcher::kPatchContentMaxBytes) {
    throw PublishError("Cannot make a patch of contents beyond the bound.");
  }
  const std::unique_ptr<ZSTD_CCtx, CompressionContextFree> context(ZSTD_createCCtx());
  if (!context) {
    throw PublishError("Cannot make a patch: no memory for Zstandard.");
  }
  ZSTD_CCtx* cctx = context.get();
  check(ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, kPatchLevel), "level");
  check(
      ZSTD_CCtx_setParameter(cctx, ZSTD_c_windowLog, window_log_for(before.size() + after.size())),
      "window");
  // Long matches far back in the old content are what a patch is made of.
  check(ZSTD_CCtx_setParameter(cctx, ZSTD_c_enableLongDistanceMatching, 1), "long matches");
  check(ZSTD_CCtx_setParameter(cctx, ZSTD_c_checksumFlag, 0), "checksum");
  check(ZSTD_CCtx_setParameter(cctx, ZSTD_c_contentSizeFlag, 1), "content size");
  check(ZSTD_CCtx_refPrefix(cctx, before.data(), before.size()), "reference");
  Bytes patch(ZSTD_compressBound(after.size()));
  const std::size_t made =
      ZSTD_compress2(cctx, patch.data(), patch.size(), after.data(), after.size());
  check(made, "compression");
  patch.resize(made);
  return patch;
}

std::optional<Bytes> patch_result(const Bytes& before, const Bytes& patch, std::size_t largest) {
  const std::unique_ptr<ZSTD_DCtx, DecompressionContextFree> context(ZSTD_createDCtx());
  if (!context) {
    throw PublishError("Cannot apply a patch: no memory for Zstandard.");
  }
  if (ZSTD_isError(ZSTD_DCtx_refPrefix(context.get(), before.data(), before.size()))) {
    return std::nullopt;
  }
  Bytes result(largest);
  const std::size_t made =
      ZSTD_decompressDCtx(context.get(), result.data(), result.size(), patch.data(), patch.size());
  if (ZSTD_isError(made)) {
    return std::nullopt;
  }
  result.resize(made);
  return result;
}

}  // namespace publish
