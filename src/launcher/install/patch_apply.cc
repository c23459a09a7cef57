/*
 * Rebuilds one file in memory from its installed version and a patch, and writes it out only once
 * its size and hash match the index line. Data passes from read_base() through decoded() and the
 * hasher to write_new_file(), and the first step that fails ends the run with its reason in
 * `fault`. The installed file is only read.
 */
#include "patch_apply.h"

#include <zstd.h>

#include <fstream>
#include <memory>
#include <optional>
#include <system_error>

#include "file_hash.h"
#include "platform/platform.h"
#include "util/file_stream.h"
#include "util/utf8_path.h"

namespace launcher {

namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<unsigned char>;

struct DecompressionContextFree {
  void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
};

// The installed file whole, when it has exactly `size` bytes.
std::optional<Bytes> read_base(const std::string& name, std::uint64_t size) {
  std::ifstream in(util::utf8_path(name), std::ios::binary);
  Bytes base(static_cast<std::size_t>(size));
  in.read(reinterpret_cast<char*>(base.data()), static_cast<std::streamsize>(base.size()));
  // A missing or shorter file fails the read; the peek catches a longer one, whose first bytes
  // alone would have passed.
  if (!in || static_cast<std::uint64_t>(in.gcount()) != size || in.peek() != EOF)
    return std::nullopt;
  return base;
}

// The frame decoded with `base` as its prefix into at most `largest`
// bytes; nothing when it does not decode within them.
std::optional<Bytes> decoded(const Bytes& base, const Bytes& patch, std::uint64_t largest) {
  // The frame tells its content's size: one that is not the line's is
  // refused before any memory is taken for it.
  if (ZSTD_getFrameContentSize(patch.data(), patch.size()) != largest)
    return std::nullopt;
  // The context only refers to `base` and does not copy it, so `base` has to stay alive and
  // unchanged until the decompression is done.
  const std::unique_ptr<ZSTD_DCtx, DecompressionContextFree> context(ZSTD_createDCtx());
  if (!context || ZSTD_isError(ZSTD_DCtx_refPrefix(context.get(), base.data(), base.size())))
    return std::nullopt;
  Bytes result(static_cast<std::size_t>(largest));
  const std::size_t made =
      ZSTD_decompressDCtx(context.get(), result.data(), result.size(), patch.data(), patch.size());
  if (ZSTD_isError(made) || made != result.size())
    return std::nullopt;
  return result;
}

bool write_new_file(const fs::path& path, const Bytes& content) {
  std::error_code error;
  fs::create_directories(path.parent_path(), error);
  util::FileStream file(platform::create_new_file(path.string().c_str()));
  if (!file)
    return false;
  const bool written = std::fwrite(content.data(), 1, content.size(), file.get()) == content.size();
  // The close comes first in the condition so that it happens after a short write too; a failed
  // close counts as a failed write, and the partial file is removed.
  if (!util::close_checked(std::move(file)) || !written) {
    fs::remove(path, error);
    return false;
  }
  platform::start_write_back(path.string().c_str());
  return true;
}

}  // namespace

bool apply_patch(const IndexEntry& line, const IndexPatch& patch, const Bytes& bytes,
                 const fs::path& folder, std::string& fault) {
  const std::string named = "the patch of \"" + line.name + "\"";
  // This bound has to come first: read_base() takes memory for the whole base size before it looks
  // at the file.
  if (line.size > kPatchContentMaxBytes || patch.base_size > kPatchContentMaxBytes) {
    fault = named + " is beyond the bound of what a patch may make";
    return false;
  }
  const std::optional<Bytes> base = read_base(line.name, patch.base_size);
  if (!base) {
    fault = named + " has no installed file of its base's size to apply to";
    return false;
  }
  const std::optional<Bytes> result = decoded(*base, bytes, line.size);
  if (!result) {
    fault = named + " does not decode to the index's " + std::to_string(line.size) + " bytes";
    return false;
  }
  FileHasher hasher;
  hasher.update(result->data(), result->size());
  // The base was checked by size alone, so an installed file changed without growing or shrinking
  // can still decode to the right length; the hash catches that.
  if (hasher.finish().hash != line.hash) {
    fault = named + " does not give the file the index lists";
    return false;
  }
  if (!write_new_file(folder / util::utf8_path(line.name), *result)) {
    fault = named + ": its result cannot be written";
    return false;
  }
  return true;
}

}  // namespace launcher
