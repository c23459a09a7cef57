// Reading a download's part while another thread still writes it: every byte
// once and in order, never a byte from before the part was truncated, and a
// clean end for a complete part, an abandoned one and one cut short on disk.
#include "growing_part.h"

#include <gtest/gtest.h>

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

// Reads until the end or an error; the last result is kept.
struct ReadAll {
  std::string bytes;
  long long last = 0;
};

ReadAll read_all(launcher::GrowingPart& part) {
  ReadAll result;
  std::vector<char> block(777);  // not a divisor of the pieces below
  while ((result.last = part.read(block.data(), block.size())) > 0)
    result.bytes.append(block.data(), static_cast<std::size_t>(result.last));
  return result;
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

TEST(GrowingPartTest, ReadsEveryByteOnceInOrderWhileTheWriterAppends) {
  test_support::TempDir dir;
  const fs::path path = dir.path() / "archive.zip.part";
  // What an earlier run left: it must never be read, as the download
  // truncates it before its first byte is offered.
  std::ofstream(path, std::ios::binary) << std::string(50000, 'X');
  launcher::GrowingPart part(path.string());
  ReadAll got;
  std::thread reader([&] { got = read_all(part); });
  write_as_download(path, part, 200);
  reader.join();
  std::string expected;
  for (int i = 0; i < 200; ++i) expected += piece(i);
  EXPECT_EQ(got.last, 0);
  EXPECT_EQ(got.bytes.size(), expected.size());
  EXPECT_TRUE(got.bytes == expected) << "the bytes read differ from the bytes written";
}

TEST(GrowingPartTest, KeptBytesOfAnEarlierRunAreReadFromTheDiskThenTheRest) {
  test_support::TempDir dir;
  const fs::path path = dir.path() / "archive.zip.part";
  std::ofstream(path, std::ios::binary) << "kept bytes|";
  launcher::GrowingPart part(path.string());
  part.offered(11);  // a resumed download shows its check the kept part first
  ReadAll got;
  std::thread reader([&] { got = read_all(part); });
  { std::ofstream(path, std::ios::binary | std::ios::app) << "the rest"; }
  part.offered(19);
  part.complete();
  reader.join();
  EXPECT_EQ(got.bytes, "kept bytes|the rest");
  EXPECT_EQ(got.last, 0);
}

struct EndCase {
  const char* name;
  std::string on_disk;    // what the part holds at the end
  std::uint64_t offered;  // what the download offered
  bool complete;          // complete() or abandon()
  long long last;         // what the reader ends with
};

class GrowingPartEndTest : public ::testing::TestWithParam<EndCase> {};

TEST_P(GrowingPartEndTest, ReaderWaitingAtTheEndIsReleased) {
  const EndCase& c = GetParam();
  test_support::TempDir dir;
  const fs::path path = dir.path() / "archive.zip.part";
  std::ofstream(path, std::ios::binary) << c.on_disk;
  launcher::GrowingPart part(path.string());
  part.offered(c.offered);
  ReadAll got;
  std::thread reader([&] { got = read_all(part); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let it wait at the end
  if (c.complete)
    part.complete();
  else
    part.abandon();
  reader.join();
  EXPECT_EQ(got.last, c.last);
}

INSTANTIATE_TEST_SUITE_P(Ends, GrowingPartEndTest,
                         ::testing::Values(EndCase{"Complete", "12345", 5, true, 0},
                                           EndCase{"CompleteButShortOnDisk", "123", 5, true, -1},
                                           EndCase{"Abandoned", "12345", 9, false, -1},
                                           EndCase{"AbandonedBeforeAnyByte", "", 0, false, -1},
                                           EndCase{"MissingPart", "", 0, true, 0}),
                         [](const ::testing::TestParamInfo<EndCase>& param) {
                           return param.param.name;
                         });

TEST(GrowingPartTest, PartThatCannotBeOpenedEndsTheReading) {
  test_support::TempDir dir;
  launcher::GrowingPart part((dir.path() / "never-made.part").string());
  part.offered(10);
  char block[16];
  EXPECT_EQ(part.read(block, sizeof block), -1);
}

}  // namespace
}  // namespace launcher_test
