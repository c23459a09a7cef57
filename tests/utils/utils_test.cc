/*
 * Checks the file helpers, the in-place character replacement and the panic exit of util/utils.h.
 * The file tests share a fixture that gives each one an empty folder and writes files with exact
 * bytes into it; the replacement test works on a buffer in memory. Calls that must end the process
 * run under EXPECT_EXIT, which checks the exit status and the error output of a separate process.
 */
#include "util/utils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "fatal_stop.h"

namespace fs = std::filesystem;

namespace {

using test_support::fatal_stop;

const char* const kUtilsSource = "src/utils/util/utils.cc";

class UtilsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("utils_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier run with the same seed and test name may have left.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string write(const std::string& name, const std::string& content) {
    const fs::path path = folder_ / name;
    // Binary mode keeps Windows from writing "\n" as "\r\n", which would upset the byte counts.
    // The temporary stream is closed before the path is returned.
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
  }

  fs::path folder_;
};

TEST_F(UtilsTest, FileExistsOnlyForReadableFiles) {
  const std::string file = write("a.txt", "x");
  EXPECT_TRUE(file_exists(file.c_str()));
  EXPECT_TRUE(file_exists(write("empty", "").c_str()));
  EXPECT_FALSE(file_exists(folder_.string().c_str())) << "a folder is not a file";
  EXPECT_FALSE(file_exists((folder_ / "missing").string().c_str()));
}

TEST_F(UtilsTest, FileSizeIsTheByteCount) {
  EXPECT_EQ(file_size(write("five", "12345").c_str()), 5);
  EXPECT_EQ(file_size(write("none", "").c_str()), 0);
  EXPECT_EQ(file_size((folder_ / "missing").string().c_str()), -1);
}

TEST_F(UtilsTest, ReadFileReturnsEveryByteAndOneNul) {
  struct Case {
    const char* name;
    std::string content;
  };
  // Lengths are given where the content holds a NUL, as the literal alone would end there. Byte
  // 0x1a ends a text-mode read on Windows, so that case needs a binary read.
  const Case cases[] = {
      {"empty", ""},
      {"crlf", "1.2\r\n3\r\n"},
      {"inner nul", std::string("ab\0cd", 5)},
      {"binary", std::string("\xff\x00\x1a\n\r", 5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    util::FileBuffer buffer = read_file(write("f", c.content).c_str());
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(std::string(buffer.get(), c.content.size()), c.content);
    EXPECT_EQ(buffer.get()[c.content.size()], '\0');
  }
}

TEST_F(UtilsTest, ReadFileOfAMissingFileStops) {
  // Relative, so the path is the same in the process that dies: on Windows
  // that is a new process, which runs the set-up again with another folder.
  const std::string missing = "utils_test_missing_file";
  EXPECT_EXIT(read_file(missing.c_str()), ::testing::ExitedWithCode(util::kPanicExitStatus),
              fatal_stop("ERROR: File " + missing + " does not exist\n", kUtilsSource));
}

TEST(ReplaceCharTest, ReplacesEveryMatchUpToTheOriginalEnd) {
  struct Case {
    std::string text;
    char from, to;
    std::string expected;  // the whole buffer afterwards, original NUL included
  };
  using namespace std::string_literals;
  // In the first case the newline at index 3 becomes a NUL, yet those at 5 and 7 must still be
  // replaced: the original end counts, not the first NUL written.
  const Case cases[] = {
      {"1.0\nb\nc\n"s, '\n', '\0', "1.0\0b\0c\0\0"s},
      {"1.0\r\nx"s, '\n', '\0', "1.0\r\0x\0"s},
      {"aXbX"s, 'X', 'Y', "aYbY\0"s},
      {""s, 'a', 'b', "\0"s},
      {"abc"s, '\0', 'x', "abc\0"s},
      {"\n\n"s, '\n', '\0', "\0\0\0"s},
  };
  for (const Case& c : cases) {
    std::string buffer = c.text + '\0' + "tail";  // bytes past the end must stay
    replace_char(buffer.data(), c.from, c.to);
    // expected is one longer than text because of the NUL, so "tail" starts right at its size.
    EXPECT_EQ(buffer.substr(0, c.expected.size()), c.expected) << "text: " << c.text;
    EXPECT_EQ(buffer.substr(c.expected.size()), "tail");
  }
}

TEST(PanicTest, WritesItsLineAndEndsTheProcess) {
  // The lambda must stay on the very next line, as PANIC reports the line it stands on.
  const int line = __LINE__ + 1;
  auto raise = [] { PANIC(); };
  EXPECT_EXIT(raise(), ::testing::ExitedWithCode(util::kPanicExitStatus),
              fatal_stop("", "tests/utils/utils_test.cc", line));
}

}  // namespace
