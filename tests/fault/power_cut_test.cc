// What survives a power cut is what was flushed. install_probe updates an
// installed package with a recorder (flush_record.cc) loaded into it that
// notes every fsync, syncfs, rename, mkdir and remove; the record must show
// that before the new version file is renamed into place every file of the
// package is on the disk with its data and its name (the file system
// flushed whole after the moves, or else each file and the folder it was
// moved into; for a file that went with a folder new to the package, that
// folder's parent and every folder within it down to the file), that the
// version file itself was flushed before its rename,
// and that the earlier version file's removal was flushed before the first
// move. Both ways are recorded: with the file system flushed whole, and file
// by file where that is refused (as on Windows). The same check is run on
// records with a flush taken out or moved, each of which it must refuse.
// The manifest a launcher accepts, which guards against a rollback, is held to
// the same: flushed before its rename, and the rename flushed after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "exit_status.h"
#include "file_content.h"
#include "launcher_fixture.h"
#include "package_index_file.h"
#include "signed_distribution.h"
#include "subprocess.h"
#include "temp_dir.h"
#include "zip_maker.h"

namespace fault_test {
namespace {

namespace fs = std::filesystem;
using test_support::exited;
using test_support::file_content;
using test_support::file_entry;
using test_support::folder_entry;
using test_support::SpawnOptions;
using test_support::Subprocess;
using test_support::TempDir;
using test_support::ZipEntry;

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
          file_entry("Halvory/new-in-" + data + "/deeper/file.txt", "deeper " + data)};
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
    check_installed_record();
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

  // Whether `path` was flushed within [from, until), by itself or with its
  // whole file system.
  bool flushed(const fs::path& path, std::size_t from, std::size_t until) const {
    return find("fsync", path, {}, from, until) || find("syncfs", {}, {}, from, until);
  }

  // Made or moved at `at`: its folder flushed after that and before the
  // version file.
  void check_named(const fs::path& path, std::size_t at, const char* how) {
    if (!flushed(path.parent_path(), at + 1, version_renamed_))
      problems_.push_back(path.string() + " was " + how + " but its folder not flushed in time");
  }

  // The rename before the version file that put `path` in place: its own, or
  // that of a folder above it that went whole (`moved` tells which).
  std::optional<std::size_t> move_of(const fs::path& path, fs::path& moved) const {
    for (moved = path; moved != working_ && moved.has_relative_path();
         moved = moved.parent_path()) {
      if (const std::optional<std::size_t> at = find("rename", {}, moved, 0, version_renamed_))
        return at;
    }
    return std::nullopt;
  }

  void check_moved(const fs::path& path, bool has_data) {
    fs::path moved;
    const std::optional<std::size_t> at = move_of(path, moved);
    if (!at) {
      problems_.push_back(path.string() + " was not moved into place before the version file");
      return;
    }
    check_named(moved, *at, "moved");
    // Within a folder that went whole, every folder down to `path` got its
    // names while staging, unflushed.
    for (fs::path folder = path.parent_path(); folder != moved.parent_path();
         folder = folder.parent_path()) {
      if (!flushed(folder, *at + 1, version_renamed_))
        problems_.push_back(path.string() + " went with " + moved.string() + " but " +
                            folder.string() + " was not flushed in time");
    }
    const fs::path staged = record_[*at].path / path.lexically_relative(moved);
    const bool data_flushed = find("fsync", staged.lexically_normal(), {}, 0, *at) ||
                              flushed(path, *at, version_renamed_);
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
        !flushed(version.parent_path(), *removed + 1, *first_move)) {
      problems_.push_back("the earlier version file's removal was not flushed before the moves");
    }
  }

  // The record of the installed files is written as the index is, after
  // it and before the version file: a cut never leaves a version file whose
  // record is missing half its lines, nor a record beside an index it was
  // not written for.
  void check_installed_record() {
    const fs::path index = working_ / "Installed_Index.txt";
    const fs::path files = working_ / "Installed_Files.txt";
    const std::optional<std::size_t> index_renamed = find("rename", {}, index, 0, version_renamed_);
    const std::optional<std::size_t> renamed = find("rename", {}, files, 0, version_renamed_);
    // A package that no index describes leaves neither behind.
    if (!test_support::serves_index_to_keyless()) {
      if (index_renamed || renamed)
        problems_.push_back("an installation without an index wrote an index or a record");
      return;
    }
    if (!index_renamed || !renamed) {
      problems_.push_back(
          "the installed index or its record was not renamed in before the "
          "version file");
      return;
    }
    if (*renamed < *index_renamed)
      problems_.push_back("the record of the installed files was renamed in before the index");
    if (!find("fsync", record_[*renamed].path, {}, 0, *renamed))
      problems_.push_back("the record of the installed files was renamed in before it was flushed");
    if (!find("fsync", working_, {}, *renamed + 1, version_renamed_))
      problems_.push_back("the record's folder was not flushed after its rename");
  }

  const Record& record_;
  fs::path working_;
  std::size_t version_renamed_ = 0;
  std::vector<std::string> problems_;
};

class PowerCutTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directory(working_); }

  // The probe's exit code; with `record` the recorder is loaded, and with
  // `whole_flush_refused` the file system cannot be flushed whole.
  int install(const std::vector<ZipEntry>& entries, const std::optional<fs::path>& record,
              bool whole_flush_refused = false) {
    const fs::path zip = root_.path() / "package.zip";
    test_support::write_zip(zip, entries);
    const fs::path index = root_.path() / "index.txt";
    std::ofstream(index, std::ios::binary)
        << launcher::format_package_index(test_support::package_index_of(zip));
    std::vector<std::string> environment;
    if (record) {
      const char* given = std::getenv("ASAN_OPTIONS");
      environment = {std::string("LD_PRELOAD=") + FLUSH_RECORD_PATH,
                     "FLUSH_RECORD=" + record->string(),
                     // The recorder comes before the sanitizer's run-time library.
                     std::string("ASAN_OPTIONS=") + (given != nullptr ? given : "") +
                         ":verify_asan_link_order=0"};
      if (whole_flush_refused)
        environment.push_back("FLUSH_RECORD_NO_SYNCFS=1");
    }
    const std::string by = test_support::serves_index_to_keyless() ? index.string() : "-";
    Subprocess probe({INSTALL_PROBE_PATH, zip.string(), by},
                     SpawnOptions().in(working_).with(environment));
    const auto status = probe.wait(kRunLimit);
    return status == exited(0) ? 0 : 1;
  }

  TempDir root_;
  fs::path working_ = root_.path() / "working";
};

bool is_flush(const Call& call) {
  return call.name == "fsync" || call.name == "syncfs";
}

bool renames_to(const Call& call, const char* name) {
  return call.name == "rename" && call.to.filename() == name;
}

struct Mutation {
  const char* name;
  std::function<Record(Record)> change;
  bool sound;                 // the changed record must still pass
  bool file_by_file = false;  // only for a record flushed file by file
};

std::vector<Mutation> mutations(const fs::path& working) {
  const fs::path data_folder = working / "Halvory" / "data";
  const fs::path within_new_folder = working / "Halvory" / "new-in-two" / "deeper";
  return {
      {"as recorded", [](Record r) { return r; }, true},
      {"no flush between the moves and the version file",
       [](Record r) {
         const auto first_move =
             std::find_if(r.begin(), r.end(), [](const Call& c) { return c.name == "rename"; });
         const auto version_part = std::find_if(first_move, r.end(), [](const Call& c) {
           return c.name == "fsync" && c.path.filename() == "Version.txt.part";
         });
         r.erase(std::remove_if(first_move, version_part, is_flush), version_part);
         return r;
       },
       false},
      {"the version file renamed in before the flushes",
       [](Record r) {
         const auto version = std::find_if(
             r.begin(), r.end(), [](const Call& c) { return renames_to(c, "Version.txt"); });
         const auto last_move = std::find_if(r.rbegin(), r.rend(), [](const Call& c) {
           return c.name == "rename" && !renames_to(c, "Version.txt");
         });
         if (version != r.end() && last_move != r.rend())
           std::rotate(last_move.base(), version, version + 1);
         return r;
       },
       false},
      {"the version file not flushed before its rename",
       [](Record r) {
         r.erase(std::remove_if(r.begin(), r.end(),
                                [](const Call& c) {
                                  return c.name == "fsync" &&
                                         c.path.filename() == "Version.txt.part";
                                }),
                 r.end());
         return r;
       },
       false},
      {"the earlier version file's removal not flushed",
       [](Record r) {
         const auto removed = std::find_if(r.begin(), r.end(), [](const Call& c) {
           return c.name == "remove" && c.path.filename() == "Version.txt";
         });
         if (removed != r.end() && removed + 1 != r.end())
           r.erase(removed + 1);
         return r;
       },
       false},
      {"the record of the installed files renamed in after the version file",
       [](Record r) {
         const auto version = std::find_if(
             r.begin(), r.end(), [](const Call& c) { return renames_to(c, "Version.txt"); });
         const auto files = std::find_if(r.begin(), r.end(), [](const Call& c) {
           return renames_to(c, "Installed_Files.txt");
         });
         if (version != r.end() && files != r.end() && files < version)
           std::rotate(files, files + 1, version + 1);
         return r;
       },
       false},
      {"the record of the installed files not flushed before its rename",
       [](Record r) {
         r.erase(std::remove_if(r.begin(), r.end(),
                                [](const Call& c) {
                                  return c.name == "fsync" &&
                                         c.path.filename() == "Installed_Files.txt.part";
                                }),
                 r.end());
         return r;
       },
       false},
      {"one moved file not flushed",
       [](Record r) {
         r.erase(std::remove_if(r.begin(), r.end(),
                                [](const Call& c) {
                                  return c.name == "fsync" && c.path.filename() == "second.txt";
                                }),
                 r.end());
         return r;
       },
       false, true},
      {"the folder of moved files not flushed",
       [data_folder](Record r) {
         r.erase(std::remove_if(
                     r.begin(), r.end(),
                     [&](const Call& c) { return c.name == "fsync" && c.path == data_folder; }),
                 r.end());
         return r;
       },
       false, true},
      {"a folder within one moved whole not flushed",
       [within_new_folder](Record r) {
         r.erase(std::remove_if(r.begin(), r.end(),
                                [&](const Call& c) {
                                  return c.name == "fsync" && c.path == within_new_folder;
                                }),
                 r.end());
         return r;
       },
       false, true},
  };
}

TEST_F(PowerCutTest, EveryFileAndFolderIsOnTheDiskBeforeTheVersionFile) {
  const fs::path working = fs::canonical(working_);
  const std::vector<ZipEntry> v2 = package("v2\n", "two");
  for (const bool whole_flush_refused : {false, true}) {
    SCOPED_TRACE(whole_flush_refused ? "flushed file by file" : "file system flushed whole");
    fs::remove_all(working_ / "Halvory");
    ASSERT_EQ(install(package("v1\n", "one"), std::nullopt), 0);
    const fs::path record_file = root_.path() / "record.txt";
    fs::remove(record_file);
    ASSERT_EQ(install(v2, record_file, whole_flush_refused), 0);
    ASSERT_EQ(file_content(working_ / "Halvory/Version.txt"), "v2\n");
    const Record record = parse(file_content(record_file).value_or(""));
    const bool whole =
        std::any_of(record.begin(), record.end(), [](const Call& c) { return c.name == "syncfs"; });
    EXPECT_EQ(whole, !whole_flush_refused);

    for (const Mutation& mutation : mutations(working)) {
      if (mutation.file_by_file && !whole_flush_refused)
        continue;
      // A package that no index describes has no record to mistime.
      if (!test_support::serves_index_to_keyless() &&
          std::string(mutation.name).find("record of the installed files") != std::string::npos) {
        continue;
      }
      SCOPED_TRACE(mutation.name);
      const std::vector<std::string> problems =
          RecordCheck(mutation.change(record), working).problems(v2);
      if (mutation.sound) {
        for (const std::string& problem : problems) ADD_FAILURE() << problem;
      } else {
        EXPECT_FALSE(problems.empty()) << "the check let a missing flush pass";
      }
    }
  }
}

// The problems a power cut could bring to the kept manifest `kept` after the
// run that recorded `record`: the data renamed in before it was flushed, or
// the rename itself left unflushed.
std::vector<std::string> manifest_problems(const Record& record, const fs::path& kept) {
  const auto renamed = std::find_if(record.begin(), record.end(), [&](const Call& c) {
    return c.name == "rename" && c.to == kept;
  });
  if (renamed == record.end())
    return {"the accepted manifest was never renamed into place"};
  std::vector<std::string> problems;
  const auto data_flushed = std::find_if(record.begin(), renamed, [&](const Call& c) {
    return c.name == "fsync" && c.path == renamed->path;
  });
  if (data_flushed == renamed)
    problems.push_back("the accepted manifest was renamed in before it was flushed");
  const auto name_flushed = std::find_if(renamed + 1, record.end(), [&](const Call& c) {
    return c.name == "syncfs" || (c.name == "fsync" && c.path == kept.parent_path());
  });
  if (name_flushed == record.end())
    problems.push_back("the accepted manifest's folder was not flushed after its rename");
  return problems;
}

TEST(ManifestPowerCutTest, TheAcceptedManifestIsOnTheDiskBeforeAndAfterItsRename) {
  launcher_test::LauncherFixture f;
  fs::create_directories(f.working());
  const launcher::SecretKey key = launcher_test::new_key();
  const std::string public_key = launcher::public_key_text(key.public_key());
  launcher_test::SignedDistribution distribution =
      launcher_test::SignedDistribution::healthy(f, "v1");
  const auto fetch = [&](const std::vector<std::string>& environment) {
    Subprocess probe({MANIFEST_PROBE_PATH, f.server().base_url(), public_key},
                     SpawnOptions().in(f.working()).with(environment));
    return probe.wait(kRunLimit) == exited(0);
  };
  distribution.serve(f.server(), key);
  ASSERT_TRUE(fetch({}));

  // The update a rollback check depends on: a kept manifest replaced.
  distribution.serial = 2;
  distribution.serve(f.server(), key);
  const fs::path record_file = f.root() / "record.txt";
  const char* given = std::getenv("ASAN_OPTIONS");
  ASSERT_TRUE(
      fetch({std::string("LD_PRELOAD=") + FLUSH_RECORD_PATH, "FLUSH_RECORD=" + record_file.string(),
             std::string("ASAN_OPTIONS=") + (given != nullptr ? given : "") +
                 ":verify_asan_link_order=0"}));
  const fs::path kept = fs::canonical(f.working()) / launcher_test::kAcceptedManifestFile;
  ASSERT_EQ(file_content(kept), distribution.manifest_text(key));
  const Record record = parse(file_content(record_file).value_or(""));

  struct Case {
    const char* name;
    std::function<bool(const Call&)> drop;  // calls taken out of the record
    bool sound;
  };
  const Case cases[] = {
      {"as recorded", [](const Call&) { return false; }, true},
      {"the manifest not flushed before its rename",
       [&](const Call& c) {
         return c.name == "fsync" && c.path.parent_path() == kept.parent_path() &&
                c.path != kept.parent_path();
       },
       false},
      {"its folder not flushed after the rename",
       [&](const Call& c) {
         return c.name == "syncfs" || (c.name == "fsync" && c.path == kept.parent_path());
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Record changed = record;
    changed.erase(std::remove_if(changed.begin(), changed.end(), c.drop), changed.end());
    const std::vector<std::string> problems = manifest_problems(changed, kept);
    if (c.sound) {
      for (const std::string& problem : problems) ADD_FAILURE() << problem;
    } else {
      EXPECT_FALSE(problems.empty()) << "the check let a missing flush pass";
    }
  }
}

}  // namespace
}  // namespace fault_test
