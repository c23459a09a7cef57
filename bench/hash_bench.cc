// Throughput of the file hash, BLAKE3-256 (the official C code), against the
// hashes it could have been: BLAKE2b-256 and SHA-256 from libsodium, all on
// one core over the same buffer, fed in the chunk size a download hands over.
// Prints MB/s by wall time and by processor time (the machine may be shared,
// so the processor figure is the steadier one), best of several rounds, and
// how many times faster BLAKE3 is than each of the others.
//
//   hash_bench [MiB] [rounds]        (defaults: 256 MiB, 5 rounds)
#include <blake3.h>
#include <sodium.h>

#include <algorithm>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

constexpr std::size_t kChunkSize = 64 * 1024;
constexpr std::size_t kDigestSize = 32;

volatile unsigned char digest_sink;

struct Figures {
  double wall_seconds;
  double cpu_seconds;
};

double cpu_now() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

template <typename Hash>
Figures time_hash(const std::vector<unsigned char>& chunk, std::size_t chunks, Hash hash) {
  const auto wall_start = std::chrono::steady_clock::now();
  const double cpu_start = cpu_now();
  unsigned char digest[kDigestSize];
  hash(chunk, chunks, digest);
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wall_start;
  // Keeps the digest observable, so no compiler drops the work.
  digest_sink = digest[0];
  return {wall.count(), cpu_now() - cpu_start};
}

void sha256(const std::vector<unsigned char>& chunk, std::size_t chunks, unsigned char* digest) {
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  for (std::size_t i = 0; i < chunks; ++i) {
    crypto_hash_sha256_update(&state, chunk.data(), chunk.size());
  }
  crypto_hash_sha256_final(&state, digest);
}

void blake2b(const std::vector<unsigned char>& chunk, std::size_t chunks, unsigned char* digest) {
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, kDigestSize);
  for (std::size_t i = 0; i < chunks; ++i) {
    crypto_generichash_update(&state, chunk.data(), chunk.size());
  }
  crypto_generichash_final(&state, digest, kDigestSize);
}

void blake3(const std::vector<unsigned char>& chunk, std::size_t chunks, unsigned char* digest) {
  blake3_hasher hasher;
  blake3_hasher_init(&hasher);
  for (std::size_t i = 0; i < chunks; ++i) {
    blake3_hasher_update(&hasher, chunk.data(), chunk.size());
  }
  blake3_hasher_finalize(&hasher, digest, kDigestSize);
}

// MB/s by wall time and by processor time.
struct Rates {
  double wall;
  double cpu;
};

template <typename Hash>
Rates report(const char* name, const std::vector<unsigned char>& chunk, std::size_t chunks,
             int rounds, Hash hash) {
  Figures best{1e300, 1e300};
  for (int round = 0; round < rounds; ++round) {
    const Figures figures = time_hash(chunk, chunks, hash);
    best.wall_seconds = std::min(best.wall_seconds, figures.wall_seconds);
    best.cpu_seconds = std::min(best.cpu_seconds, figures.cpu_seconds);
  }
  const double megabytes = static_cast<double>(chunk.size() * chunks) / 1e6;
  const Rates rates{megabytes / best.wall_seconds, megabytes / best.cpu_seconds};
  std::printf("%-12s %8.0f MB/s wall  %8.0f MB/s cpu\n", name, rates.wall, rates.cpu);
  return rates;
}

void print_ratio(const char* name, const Rates& fast, const Rates& slow) {
  std::printf("BLAKE3-256 / %-12s %6.2fx wall  %6.2fx cpu\n", name, fast.wall / slow.wall,
              fast.cpu / slow.cpu);
}

}  // namespace

int main(int argc, char** argv) {
  const long mebibytes = argc > 1 ? std::atol(argv[1]) : 256;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  if (mebibytes <= 0 || rounds <= 0 || sodium_init() < 0) {
    std::fprintf(stderr, "usage: hash_bench [MiB] [rounds]\n");
    return 1;
  }
  std::vector<unsigned char> chunk(kChunkSize);
  randombytes_buf(chunk.data(), chunk.size());
  const std::size_t chunks = static_cast<std::size_t>(mebibytes) * 1024 * 1024 / kChunkSize;
  std::printf("%ld MiB in %zu KiB chunks, best of %d rounds\n", mebibytes, kChunkSize / 1024,
              rounds);
  const Rates blake3_rates = report("BLAKE3-256", chunk, chunks, rounds, blake3);
  const Rates blake2b_rates = report("BLAKE2b-256", chunk, chunks, rounds, blake2b);
  const Rates sha256_rates = report("SHA-256", chunk, chunks, rounds, sha256);
  print_ratio("BLAKE2b-256", blake3_rates, blake2b_rates);
  print_ratio("SHA-256", blake3_rates, sha256_rates);
  return 0;
}
