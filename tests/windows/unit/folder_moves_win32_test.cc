// The platform's rename on Windows (under Wine): a file that another handle
// holds open without FILE_SHARE_DELETE, in the place it would replace or as
// the file it would move, is "in use", not a plain failure; once it is
// closed the same rename is done.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "file_content.h"
#include "platform/folder_moves.h"

namespace {

namespace fs = std::filesystem;
using platform::MoveEnd;

// Holds `path` open as a running program does while it lives.
class Held {
 public:
  explicit Held(const fs::path& path)
      : handle_(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {
    EXPECT_NE(handle_, INVALID_HANDLE_VALUE) << path;
  }
  ~Held() {
    if (handle_ != INVALID_HANDLE_VALUE)
      CloseHandle(handle_);
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

 private:
  HANDLE handle_;
};

// A folder of its own, removed with what it holds when it goes.
class Folder {
 public:
  explicit Folder(const char* name)
      : path_(fs::temp_directory_path() /
              ("folder_moves_win32_test_" + std::to_string(GetCurrentProcessId()) + "_" + name)) {
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

struct HeldCase {
  const char* name;
  bool hold_target;  // else the file to be moved
};

TEST(FolderMovesWin32Test, AFileHeldOpenIsInUseUntilItIsClosed) {
  for (const HeldCase& c : {HeldCase{"the_place_it_replaces", true}, HeldCase{"the_file", false}}) {
    SCOPED_TRACE(c.name);
    const Folder folder(c.name);
    const fs::path staging = folder.path() / "staging";
    const fs::path installed = folder.path() / "installed";
    fs::create_directories(staging);
    fs::create_directories(installed);
    const fs::path from = staging / "file.txt";
    const fs::path to = installed / "file.txt";
    std::ofstream(from) << "new";
    std::ofstream(to) << "old";
    {
      const Held held(c.hold_target ? to : from);
      EXPECT_EQ(platform::move_path(from, to), MoveEnd::kInUse);
      const platform::OpenFolder staged(staging);
      const platform::OpenFolder placed(installed);
      EXPECT_EQ(platform::move_file(staged, placed, "file.txt"), MoveEnd::kInUse);
    }
    EXPECT_EQ(platform::move_path(from, to), MoveEnd::kMoved);
    EXPECT_EQ(test_support::file_content(to), "new");
    EXPECT_EQ(platform::move_path(from, to), MoveEnd::kFailed) << "nothing left to move";
  }
}

}  // namespace
