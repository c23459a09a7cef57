// How fast each inflate library Debian has unpacks the same deflated
// entries: zlib and libdeflate (what the staging uses), and ISA-L's igzip, on
// one core, in MB of output per second and as a ratio to zlib. The entries
// are real files of this machine (the folder given, by default the shared
// libraries), each deflated alone at zlib's default level as the publishing
// tool stores them. zlib and igzip inflate a block of output at a time, as
// the staging streams a large entry; libdeflate takes a whole entry in
// memory, the only way it works, as the staging does with a small one.
#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Size of the buffer that zlib and igzip fill again and again: each pass overwrites the last, so
// only byte counts survive.
constexpr std::size_t kOutputBlock = 256 * 1024;

// `deflated` is a raw deflate stream; `size` is the length before deflating, which libdeflate
// needs as its output capacity and main() sums into the total every inflater must reach.
struct Entry {
  std::string deflated;
  std::size_t size = 0;
};

// Window bits of -15 give a 32 KiB window with no zlib header or trailer, so each inflater must be
// set to raw deflate too.
std::string deflate_raw(const std::string& data) {
  z_stream stream{};
  deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  // Room for the worst case lets a single deflate() call with Z_FINISH complete the stream; the
  // resize below trims the excess.
  std::string out(deflateBound(&stream, data.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// `budget` counts bytes before deflating and is checked before each file, so the total can pass
// it: with 255 MiB loaded of 256, a 64 MiB file is still taken, making 319.
std::vector<Entry> load(const fs::path& folder, std::size_t budget) {
  std::vector<Entry> entries;
  std::size_t total = 0;
  std::error_code error;
  for (const auto& item : fs::recursive_directory_iterator(
           folder, fs::directory_options::skip_permission_denied, error)) {
    if (total >= budget)
      break;
    // is_regular_file() follows links, so without the second test a library would be loaded again
    // through each symlink to it.
    if (!item.is_regular_file(error) || item.is_symlink(error))
      continue;
    std::ifstream in(item.path(), std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The 64 MiB limit also keeps the lengths within the 32-bit counters of zlib and igzip.
    if (data.empty() || data.size() > (64u << 20))
      continue;
    total += data.size();
    entries.push_back({deflate_raw(data), data.size()});
  }
  return entries;
}

std::size_t inflate_zlib(const Entry& entry, std::vector<unsigned char>& out) {
  z_stream stream{};
  inflateInit2(&stream, -15);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(entry.deflated.data()));
  stream.avail_in = static_cast<uInt>(entry.deflated.size());
  std::size_t made = 0;
  int status = Z_OK;
  // Runs until the stream ends or an error stops it; either way the count goes back to
  // seconds_for(), which compares the total. A 600 KiB entry takes passes of 256, 256 and 88 KiB.
  while (status == Z_OK) {
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(kOutputBlock);
    status = inflate(&stream, Z_NO_FLUSH);
    made += kOutputBlock - stream.avail_out;
  }
  inflateEnd(&stream);
  return made;
}

std::size_t inflate_libdeflate(const Entry& entry, std::vector<unsigned char>& whole) {
  static thread_local libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
  // The buffer only grows and is kept between rounds, so the first round bears the cost of
  // enlarging it and the best-of figure can leave that out.
  if (whole.size() < entry.size)
    whole.resize(entry.size);
  std::size_t made = 0;
  libdeflate_deflate_decompress(decompressor, entry.deflated.data(), entry.deflated.size(),
                                whole.data(), entry.size, &made);
  return made;
}

std::size_t inflate_igzip(const Entry& entry, std::vector<unsigned char>& out) {
  inflate_state state;
  isal_inflate_init(&state);
  // Set after isal_inflate_init(), which resets this field; it selects raw deflate, matching
  // deflate_raw().
  state.crc_flag = ISAL_DEFLATE;
  state.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(entry.deflated.data()));
  state.avail_in = static_cast<std::uint32_t>(entry.deflated.size());
  std::size_t made = 0;
  while (state.block_state != ISAL_BLOCK_FINISH) {
    state.next_out = out.data();
    state.avail_out = static_cast<std::uint32_t>(kOutputBlock);
    if (isal_inflate(&state) != ISAL_DECOMP_OK)
      break;
    const std::size_t step = kOutputBlock - state.avail_out;
    made += step;
    // No output and no input left means the stream stopped short; without this exit the loop would
    // never end.
    if (step == 0 && state.avail_in == 0)
      break;
  }
  return made;
}

using Inflater = std::function<std::size_t(const Entry&, std::vector<unsigned char>&)>;

double seconds_for(const std::vector<Entry>& entries, const Inflater& inflater, int rounds,
                   std::size_t expected) {
  // Must hold at least kOutputBlock bytes, since the zlib and igzip functions write that much
  // without checking its size.
  std::vector<unsigned char> out(kOutputBlock);
  double best = 1e9;
  for (int round = 0; round < rounds; ++round) {
    const auto began = std::chrono::steady_clock::now();
    std::size_t made = 0;
    for (const Entry& entry : entries) made += inflater(entry, out);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
    // Compared after the clock stops; it checks the number of bytes, not their content.
    if (made != expected) {
      std::fprintf(stderr, "an inflater made %zu bytes of %zu\n", made, expected);
      std::exit(1);
    }
    best = std::min(best, took.count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path folder = argc > 1 ? argv[1] : "/usr/lib/x86_64-linux-gnu";
  // The argument is in MiB: 64 becomes 67,108,864 bytes. The printed figures use MB of 1e6 bytes.
  const std::size_t budget = (argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 256) << 20;
  const int rounds = 3;
  const std::vector<Entry> entries = load(folder, budget);
  std::size_t unpacked = 0, packed = 0;
  for (const Entry& entry : entries) {
    unpacked += entry.size;
    packed += entry.deflated.size();
  }
  std::printf("%zu entries from %s: %.1f MB, deflated to %.1f MB; one core of %u\n", entries.size(),
              folder.c_str(), static_cast<double>(unpacked) / 1e6,
              static_cast<double>(packed) / 1e6, std::thread::hardware_concurrency());
  // The baseline for every ratio. zlib is timed again in the loop, so its own row may differ
  // slightly from 1.00.
  const double zlib_seconds = seconds_for(entries, inflate_zlib, rounds, unpacked);
  const struct {
    const char* name;
    Inflater inflater;
  } libraries[] = {
      {"zlib", inflate_zlib}, {"libdeflate", inflate_libdeflate}, {"igzip (ISA-L)", inflate_igzip}};
  for (const auto& library : libraries) {
    const double seconds = seconds_for(entries, library.inflater, rounds, unpacked);
    std::printf("%-14s %8.0f MB/s  %.2f times zlib's speed\n", library.name,
                static_cast<double>(unpacked) / 1e6 / seconds, zlib_seconds / seconds);
  }
  return 0;
}
