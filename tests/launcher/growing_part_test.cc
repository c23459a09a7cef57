// Reading a download's part while another thread still writes it: several
// readers at once, each byte where it was written, never a byte from before
// the part was truncated, and a clean end for a complete part, an abandoned
// one, one cut short on disk and a reader told to stop.
#include "growing_part.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "temp_dir.h"

namespace launcher_test {
namespace {

namespace fs = std::filesystem;

using Got = launcher::ArchiveBytes::Got;

const std::atomic<bool> kNoStop{false};

// Reads the blocks of 777 bytes (not a divisor of the pieces below) from
// `first` on, every `stride`-th, as one of several readers at once would,
// up to `size`; each block read lands at its offset in the result.
std::string read_blocks(launcher::GrowingPart& part, std::uint64_t size, std::uint64_t first,
                        std::uint64_t stride) {
  constexpr std::uint64_t kBlock = 777;
  std::string bytes(size, '\0');
  for (std::uint64_t at = first * kBlock; at < size; at += stride * kBlock) {
    const std::uint64_t want = std::min(kBlock, size - at);
    if (part.read(at, &bytes[at], want, kNoStop) != Got::kThere)
      return "a read failed at byte " + std::to_string(at);
  }
  return bytes;
}

std::string piece(int i) {
  return std::string(1000 + i * 37, static_cast<char>('a' + i % 26));
}

// Writes as a download does: the piece offered first, then written through a
// buffered stream, which holds the tail of each piece back for a while.
void write_as_download(const fs::path& path, launcher::GrowingPart& part, int pieces) {
  std::FILE* file = std::fopen(path.string().c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::uint64_t offered = 0;
  for (int i = 0; i < pieces; ++i) {
    const std::string bytes = piece(i);
    offered += bytes.size();
    part.offered(offered);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    if (i % 7 == 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::fclose(file);
  part.complete();
}

TEST(GrowingPartTest, ReadersAtAnyOffsetGetTheBytesWrittenThereWhileTheWriterAppends) {
  test_support::TempDir dir;
  const fs::path path = dir.path() / "archive.zip.part";
  // What an earlier run left: it must never be read, as the download
  // truncates it before its first byte is offered.
  std::ofstream(path, std::ios::binary) << std::string(50000, 'X');
  launcher::GrowingPart part(path.string());
  std::string expected;
  for (int i = 0; i < 200; ++i) expected += piece(i);
  constexpr int kReaders = 3;
  std::vector<std::string> got(kReaders);
  std::vector<std::thread> readers;
  for (int r = 0; r < kReaders; ++r)
    readers.emplace_back([&, r] { got[r] = read_blocks(part, expected.size(), r, kReaders); });
  write_as_download(path, part, 200);
  for (std::thread& reader : readers) reader.join();
  for (int r = 0; r < kReaders; ++r) {
    SCOPED_TRACE(r);
    ASSERT_EQ(got[r].size(), expected.size()) << got[r].substr(0, 80);
    for (std::size_t at = 777 * r; at < expected.size(); at += 777 * kReaders) {
      const std::size_t n = std::min<std::size_t>(777, expected.size() - at);
      ASSERT_EQ(got[r].compare(at, n, expected, at, n), 0) << "the block at " << at << " differs";
    }
  }
  char past_the_end = 0;
  EXPECT_EQ(part.read(expected.size(), &past_the_end, 1, kNoStop), Got::kOutside);
}

TEST(GrowingPartTest, KeptBytesOfAnEarlierRunAreReadFromTheDiskThenTheRest) {
  test_support::TempDir dir;
  const fs::path path = dir.path() / "archive.zip.part";
  std::ofstream(path, std::ios::binary) << "kept bytes|";
  launcher::GrowingPart part(path.string());
  part.offered(11);  // a resumed download shows its check the kept part first
  std::string got(19, '\0');
  Got end = Got::kStopped;
  std::thread reader([&] { end = part.read(0, got.data(), got.size(), kNoStop); });
  { std::ofstream(path, std::ios::binary | std::ios::app) << "the rest"; }
  part.offered(19);
  part.complete();
  reader.join();
  EXPECT_EQ(end, Got::kThere);
  EXPECT_EQ(got, "kept bytes|the rest");
}

struct EndCase {
  const char* name;
  std::string on_disk;    // what the part holds at the end
  std::uint64_t offered;  // what the download offered
  std::uint64_t wanted;   // the bytes the reader waits for, from the first
  enum class End { kComplete, kAbandon, kStop } end;
  Got got;  // what the reader ends with
};

class GrowingPartEndTest : public ::testing::TestWithParam<EndCase> {};

TEST_P(GrowingPartEndTest, ReaderWaitingAtTheEndIsReleased) {
  const EndCase& c = GetParam();
  test_support::TempDir dir;
  const fs::path path = dir.path() / "archive.zip.part";
  std::ofstream(path, std::ios::binary) << c.on_disk;
  launcher::GrowingPart part(path.string());
  part.offered(c.offered);
  std::atomic<bool> stop{false};
  std::string block(c.wanted, '\0');
  Got got = Got::kThere;
  std::thread reader([&] { got = part.read(0, block.data(), block.size(), stop); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let it wait at the end
  switch (c.end) {
    case EndCase::End::kComplete:
      part.complete();
      break;
    case EndCase::End::kAbandon:
      part.abandon();
      break;
    case EndCase::End::kStop:
      stop = true;
      part.wake();
      break;
  }
  reader.join();
  EXPECT_EQ(got, c.got);
}

using End = EndCase::End;
INSTANTIATE_TEST_SUITE_P(
    Ends, GrowingPartEndTest,
    ::testing::Values(EndCase{"Complete", "12345", 5, 5, End::kComplete, Got::kThere},
                      EndCase{"CompleteAndShorter", "12345", 5, 6, End::kComplete, Got::kOutside},
                      EndCase{"CompleteButShortOnDisk", "123", 5, 5, End::kComplete,
                              Got::kUnreadable},
                      EndCase{"Abandoned", "12345", 9, 9, End::kAbandon, Got::kUnreadable},
                      EndCase{"AbandonedBeforeAnyByte", "", 0, 1, End::kAbandon, Got::kUnreadable},
                      EndCase{"MissingPart", "", 0, 1, End::kComplete, Got::kOutside},
                      EndCase{"StoppedWhileWaiting", "12", 2, 3, End::kStop, Got::kStopped}),
    [](const ::testing::TestParamInfo<EndCase>& param) { return param.param.name; });

TEST(GrowingPartTest, PartThatCannotBeOpenedEndsTheReading) {
  test_support::TempDir dir;
  launcher::GrowingPart part((dir.path() / "never-made.part").string());
  part.offered(10);
  char block[10];
  EXPECT_EQ(part.read(0, block, sizeof block, kNoStop), Got::kUnreadable);
}

}  // namespace
}  // namespace launcher_test
