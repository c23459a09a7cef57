// What survives a power cut is what was flushed. install_probe updates an
// installed package with a recorder (flush_record.cc) loaded into it that
// notes every fsync, rename, mkdir and remove; the record must show that
// before the new version file is renamed into place every file of the
// package is on the disk with its data and its name (the file flushed, then
// the folder it was moved into), that the version file itself was flushed
// before its rename, and that the earlier version file's removal was flushed
// before the first move. The same check is run on records with one flush
// taken out, each of which it must refuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "exit_status.h"
#include "file_content.h"
#include "subprocess.h"
#include "temp_dir.h"
#include "zip_maker.h"

namespace fault_test {
namespace {

namespace fs = std::filesystem;
using launcher_test::file_entry;
using launcher_test::folder_entry;
using launcher_test::link_entry;
using launcher_test::ZipEntry;
using test_support::exited;
using test_support::file_content;
using test_support::SpawnOptions;
using test_support::Subprocess;
using test_support::TempDir;

constexpr auto kRunLimit = std::chrono::seconds(60);

struct Call {
  std::string name;
  fs::path path;
  fs::path to;  // a rename's destination
};
using Record = std::vector<Call>;

Record parse(const std::string& text) {
  Record record;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream parts(line);
    for (std::string field; std::getline(parts, field, '\t');) fields.push_back(field);
    fields.resize(3);
    record.push_back({fields[0], fs::path(fields[1]).lexically_normal(),
                      fs::path(fields[2]).lexically_normal()});
  }
  return record;
}

std::vector<ZipEntry> package(const std::string& version, const std::string& data) {
  return {folder_entry("Halvory/"),
          file_entry("Halvory/Version.txt", version),
          file_entry("Halvory/brindelclient.exe", "client " + data, 0755),
          folder_entry("Halvory/data/"),
          file_entry("Halvory/data/first.txt", "first " + data),
          file_entry("Halvory/data/second.txt", "second " + data),
          file_entry("Halvory/new-in-" + data + "/file.txt", "new " + data),
          link_entry("Halvory/readme", "data/first.txt")};
}

// Checks a record against the package it installed in `working` (an absolute
// path without links); one line for each thing a power cut could lose.
class RecordCheck {
 public:
  RecordCheck(const Record& record, const fs::path& working) : record_(record), working_(working) {}

  std::vector<std::string> problems(const std::vector<ZipEntry>& entries) {
    const fs::path version = working_ / "Halvory" / "Version.txt";
    const std::optional<std::size_t> marked = find("rename", {}, version, 0, record_.size());
    if (!marked)
      return {"the version file was never renamed into place"};
    version_renamed_ = *marked;
    if (!find("fsync", record_[*marked].path, {}, 0, *marked))
      problems_.push_back("the version file was renamed in before it was flushed");
    if (!find("fsync", version.parent_path(), {}, *marked, record_.size()))
      problems_.push_back("the version file's folder was not flushed after its rename");
    for (const ZipEntry& entry : entries) {
      if (entry.kind != ZipEntry::Kind::kFolder && entry.path != "Halvory/Version.txt")
        check_moved(working_ / entry.path, entry.kind == ZipEntry::Kind::kFile);
    }
    // Folders made while staging need not last: nothing staged is used
    // after a cut.
    const fs::path staging = working_ / "Staging";
    for (std::size_t i = 0; i < version_renamed_; ++i) {
      const Call& call = record_[i];
      if (call.name == "mkdir" && call.path.lexically_relative(staging).begin()->string() == "..")
        check_named(call.path, i, "made");
    }
    check_old_version_removed(version);
    return problems_;
  }

 private:
  // The first call of `name` on `path` (and to `to`, where given) within
  // [from, until).
  std::optional<std::size_t> find(const std::string& name, const fs::path& path, const fs::path& to,
                                  std::size_t from, std::size_t until) const {
    for (std::size_t i = from; i < until && i < record_.size(); ++i) {
      const Call& call = record_[i];
      if (call.name == name && (path.empty() || call.path == path) && (to.empty() || call.to == to))
        return i;
    }
    return std::nullopt;
  }

  // Made or moved at `at`: its folder flushed after that and before the
  // version file.
  void check_named(const fs::path& path, std::size_t at, const char* how) {
    if (!find("fsync", path.parent_path(), {}, at + 1, version_renamed_))
      problems_.push_back(path.string() + " was " + how + " but its folder not flushed in time");
  }

  void check_moved(const fs::path& path, bool has_data) {
    const std::optional<std::size_t> moved = find("rename", {}, path, 0, version_renamed_);
    if (!moved) {
      problems_.push_back(path.string() + " was not moved into place before the version file");
      return;
    }
    check_named(path, *moved, "moved");
    const bool data_flushed = find("fsync", record_[*moved].path, {}, 0, *moved) ||
                              find("fsync", path, {}, *moved, version_renamed_);
    if (has_data && !data_flushed)
      problems_.push_back(path.string() + " was never flushed");
  }

  void check_old_version_removed(const fs::path& version) {
    const std::optional<std::size_t> removed = find("remove", version, {}, 0, version_renamed_);
    if (!removed) {
      problems_.push_back("the earlier version file was not removed before the moves");
      return;
    }
    const std::optional<std::size_t> first_move = find("rename", {}, {}, 0, version_renamed_);
    if (!first_move || *first_move < *removed ||
        !find("fsync", version.parent_path(), {}, *removed + 1, *first_move)) {
      problems_.push_back("the earlier version file's removal was not flushed before the moves");
    }
  }

  const Record& record_;
  fs::path working_;
  std::size_t version_renamed_ = 0;
  std::vector<std::string> problems_;
};

class PowerCutTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directory(working_); }

  // The probe's exit code; with `record` the recorder is loaded.
  int install(const std::vector<ZipEntry>& entries, const std::optional<fs::path>& record) {
    const fs::path zip = root_.path() / "package.zip";
    launcher_test::write_zip(zip, entries);
    std::vector<std::string> environment;
    if (record) {
      const char* given = std::getenv("ASAN_OPTIONS");
      environment = {std::string("LD_PRELOAD=") + FLUSH_RECORD_PATH,
                     "FLUSH_RECORD=" + record->string(),
                     // The recorder comes before the sanitizer's run-time library.
                     std::string("ASAN_OPTIONS=") + (given != nullptr ? given : "") +
                         ":verify_asan_link_order=0"};
    }
    Subprocess probe({INSTALL_PROBE_PATH, zip.string()},
                     SpawnOptions().in(working_).with(environment));
    const auto status = probe.wait(kRunLimit);
    return status == exited(0) ? 0 : 1;
  }

  TempDir root_;
  fs::path working_ = root_.path() / "working";
};

// Takes out every call that `drop` picks.
Record without(Record record, const std::function<bool(const Call&)>& drop) {
  record.erase(std::remove_if(record.begin(), record.end(), drop), record.end());
  return record;
}

TEST_F(PowerCutTest, EveryFileAndFolderIsOnTheDiskBeforeTheVersionFile) {
  ASSERT_EQ(install(package("v1\n", "one"), std::nullopt), 0);
  const fs::path record_file = root_.path() / "record.txt";
  const std::vector<ZipEntry> v2 = package("v2\n", "two");
  ASSERT_EQ(install(v2, record_file), 0);
  ASSERT_EQ(file_content(working_ / "Halvory/Version.txt"), "v2\n");
  const Record record = parse(file_content(record_file).value_or(""));
  const fs::path working = fs::canonical(working_);
  const fs::path data_folder = working / "Halvory" / "data";

  struct Case {
    const char* name;
    std::function<Record()> make;
    bool sound;
  };
  const std::vector<Case> cases = {
      {"as recorded", [&] { return record; }, true},
      {"a staged file not flushed",
       [&] {
         return without(record, [](const Call& c) {
           return c.name == "fsync" && c.path.filename() == "second.txt";
         });
       },
       false},
      {"the folder of moved files not flushed",
       [&] {
         return without(record,
                        [&](const Call& c) { return c.name == "fsync" && c.path == data_folder; });
       },
       false},
      {"a new folder made but its parent not flushed",
       [&] {
         return without(record, [&](const Call& c) {
           return c.name == "fsync" && c.path == working / "Halvory";
         });
       },
       false},
      {"the earlier version file's removal not flushed",
       [&] {
         Record kept = record;
         const auto removed = std::find_if(kept.begin(), kept.end(), [](const Call& c) {
           return c.name == "remove" && c.path.filename() == "Version.txt";
         });
         if (removed != kept.end() && removed + 1 != kept.end())
           kept.erase(removed + 1);
         return kept;
       },
       false},
      {"the version file not flushed before its rename",
       [&] {
         return without(record, [](const Call& c) {
           return c.name == "fsync" && c.path.filename() == "Version.txt.part";
         });
       },
       false},
      {"the version file renamed in before the folders were flushed",
       [&] {
         Record early = record;
         const auto version = std::find_if(early.begin(), early.end(), [](const Call& c) {
           return c.name == "rename" && c.to.filename() == "Version.txt";
         });
         const auto first_folder_flush = std::find_if(
             early.begin(), early.end(),
             [&](const Call& c) { return c.name == "fsync" && c.path == data_folder; });
         if (version != early.end() && first_folder_flush < version)
           std::rotate(first_folder_flush, version, version + 1);
         return early;
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Record checked = c.make();
    const std::vector<std::string> problems = RecordCheck(checked, working).problems(v2);
    if (c.sound) {
      for (const std::string& problem : problems) ADD_FAILURE() << problem;
    } else {
      EXPECT_FALSE(problems.empty()) << "the check let a dropped flush pass";
    }
  }
}

}  // namespace
}  // namespace fault_test
