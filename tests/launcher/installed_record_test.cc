// The record of the installed files: its form, and what an update takes from
// it. Real installations of real archives into a temporary working folder;
// whether a file was read is asked of the kernel (open_watch.h), as these
// tests may run as root, where no permission keeps a file from being read.
#include "installed_record.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "changed_entries.h"
#include "current_folder_guard.h"
#include "file_content.h"
#include "file_edit.h"
#include "fixed_names.h"
#include "open_watch.h"
#include "package_index_file.h"
#include "package_install.h"
#include "platform/file_stamp.h"
#include "range_plan.h"
#include "range_staging.h"
#include "temp_dir.h"
#include "test_data.h"
#include "zip_maker.h"

namespace launcher_test {
namespace {

namespace fs = std::filesystem;
using launcher::IndexEntry;
using launcher::InstalledRecord;
using launcher::PackageIndex;
using launcher::RecordedFile;
using test_support::CurrentFolderGuard;
using test_support::file_entry;
using test_support::folder_entry;
using test_support::ZipEntry;

constexpr const char* kVersion = "Halvory/Version.txt";
constexpr const char* kEdited = "Halvory/data/file-3.bin";
constexpr const char* kDropped = "Halvory/data/dropped.txt";

// Enough files of different sizes that the checks spread over threads; v2
// changes one and drops one.
std::vector<ZipEntry> package(const std::string& version) {
  // Only the exact text "v2\n", line feed included, gives the second package; any other version
  // text gives the contents of v1.
  const bool second = version == "v2\n";
  std::vector<ZipEntry> entries = {
      folder_entry("Halvory/"), file_entry(kVersion, version),
      file_entry("Halvory/brindelclient.exe", test_support::incompressible_bytes(30000, 1), 0755),
      folder_entry("Halvory/data/"), file_entry("Halvory/data/empty.txt", "")};
  for (unsigned i = 0; i < 12; ++i) {
    // Sizes run from 1000 bytes for file-0 to 78000 for file-11, and file-3, the one the tests
    // edit, has 22000. Nothing here depends on the version, so an update from v1 to v2 must find
    // all twelve unchanged.
    entries.push_back(file_entry("Halvory/data/file-" + std::to_string(i) + ".bin",
                                 test_support::incompressible_bytes(1000 + i * 7000, 10 + i)));
  }
  // The text grows from 5 to 14 bytes in v2, so the size alone tells the two apart.
  entries.push_back(file_entry("Halvory/data/first.txt", second ? "first, changed" : "first"));
  if (!second)
    entries.push_back(file_entry(kDropped, "dropped"));
  return entries;
}

// Makes up an entry without a file behind it. The change time is one more than the modification
// time, so a mix-up of the two would show, and the lower id has its top bit set, so it would not
// fit a signed 64-bit number.
RecordedFile recorded(const std::string& name, std::uint64_t size, std::int64_t modified) {
  RecordedFile file;
  file.name = name;
  file.hash.fill(0xab);
  file.stamp.size = size;
  file.stamp.modified = modified;
  file.stamp.changed = modified + 1;
  file.stamp.device = 2049;
  file.stamp.id_high = 1;
  file.stamp.id_low = 0xfedcba9876543210u;
  return file;
}

TEST(InstalledRecordFormTest, ReadsBackWhatItWritesAndRefusesAnyOtherText) {
  const launcher::FileHash index_hash = launcher::index_text_hash("an index\n");
  InstalledRecord record;
  // A blank in the name, an empty file and a time before the epoch are the awkward values here.
  // The name ends its line, so its blank cannot be taken for a separator.
  ASSERT_TRUE(record.add(recorded("Halvory/a b.txt", 0, -5)));
  ASSERT_TRUE(record.add(recorded("Halvory/data/c.bin", 1234567, 1700000000123456789)));
  EXPECT_FALSE(record.add(recorded("Halvory/a b.txt", 1, 1))) << "a name twice";
  const std::string text = launcher::format_installed_record(index_hash, record);

  const std::optional<InstalledRecord> read = launcher::parse_installed_record(text, index_hash);
  ASSERT_TRUE(read);
  ASSERT_EQ(read->files().size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(read->files()[i].name, record.files()[i].name);
    EXPECT_EQ(read->files()[i].hash, record.files()[i].hash);
    EXPECT_EQ(read->files()[i].stamp, record.files()[i].stamp);
  }
  // A stamp is handed out only for an index line that agrees with the record in size and hash as
  // well as name. Each mismatch below is tried alone, which is why the size is put back before the
  // hash is changed.
  IndexEntry line;
  line.name = "Halvory/data/c.bin";
  line.size = 1234567;
  line.hash = record.files()[1].hash;
  EXPECT_NE(read->stamp_for(line), nullptr);
  line.size = 1234568;
  EXPECT_EQ(read->stamp_for(line), nullptr) << "another size";
  line.size = 1234567;
  line.hash[0] = 0;
  EXPECT_EQ(read->stamp_for(line), nullptr) << "another hash";

  // Skips the 8 characters of "files 2\n", so this begins at the first file's line. The case with
  // a name twice repeats that line, which keeps the count of 2 right and leaves the repeated name
  // as the only flaw.
  const std::string first_file = text.substr(text.find("files 2\n") + 8);
  struct Case {
    const char* name;
    std::string text;
  };
  // Changes the first match only. A text that is not found makes replace throw std::out_of_range,
  // so a case whose pattern no longer fits the form fails loudly.
  auto replaced = [&text](const std::string& from, const std::string& to) {
    std::string changed = text;
    changed.replace(changed.find(from), from.size(), to);
    return changed;
  };
  // Each text is the good record with one flaw. " -5 " is the modification time of the first file,
  // and the last case adds as many characters as the limit allows in total, so it is too long
  // whatever the record's own length.
  const Case cases[] = {
      {"another format line", replaced("halvory-installed-files 1", "halvory-installed-files 2")},
      {"the hash of another index",
       replaced(launcher::file_hash_hex(index_hash),
                launcher::file_hash_hex(launcher::index_text_hash("another\n")))},
      {"more files counted than listed", replaced("files 2", "files 3")},
      {"fewer files counted than listed", replaced("files 2", "files 1")},
      {"a count with a leading zero", replaced("files 2", "files 02")},
      {"the last line feed missing", text.substr(0, text.size() - 1)},
      {"a carriage return", replaced("\nfiles", "\r\nfiles")},
      {"two blanks", replaced(" -5 ", "  -5 ")},
      {"minus zero", replaced(" -5 ", " -0 ")},
      {"a sign on a size", replaced("\n1234567 ", "\n+1234567 ")},
      {"a size with a leading zero", replaced("\n1234567 ", "\n01234567 ")},
      {"an upper-case digit in the id", replaced("fedcba9876543210", "FEDCBA9876543210")},
      {"an id too short", replaced("fedcba9876543210", "edcba9876543210")},
      {"a name missing", replaced(" Halvory/a b.txt\n", " \n")},
      {"a control character in a name", replaced("a b.txt", "a\tb.txt")},
      {"the same name twice", text.substr(0, text.find("files 2\n")) + "files 2\n" +
                                  first_file.substr(0, first_file.find('\n') + 1) +
                                  first_file.substr(0, first_file.find('\n') + 1)},
      {"a line after the files", text + "\n"},
      {"longer than allowed", text + std::string(launcher::kInstalledRecordMaxBytes, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.text, text);
    // The hash is the one that the good text was accepted with, so a refusal can only come from
    // the changed text.
    EXPECT_FALSE(launcher::parse_installed_record(c.text, index_hash));
  }
}

// Each test begins with v1 installed in working_, with index_ as its index. The launcher's
// functions are given no folder and work in the current one, so the helpers step into working_
// before they call them.
class InstalledRecordTest : public ::testing::Test {
 protected:
  void SetUp() override { reinstall(); }

  // A fresh working folder with v1 installed from its archive.
  void reinstall() {
    // This also takes away the record and the installed index, so a loop over cases can call it to
    // undo the case before. On the first call there is nothing to remove, which remove_all
    // accepts.
    fs::remove_all(working_);
    fs::create_directory(working_);
    entries_ = package("v1\n");
    index_ = install(entries_);
  }

  // Installs over whatever working_ holds, so a second call acts as an update. A failure is
  // reported with EXPECT because the fatal ASSERT macros can be used only in functions that return
  // void.
  PackageIndex install(const std::vector<ZipEntry>& entries) {
    test_support::write_zip(zip_, entries);
    const PackageIndex index = test_support::package_index_of(zip_);
    CurrentFolderGuard in(working_);
    const launcher::InstallResult installed = launcher::install_package(zip_.c_str(), index);
    EXPECT_TRUE(installed) << installed.detail;
    return index;
  }

  // Compares the working folder with the index and gives the positions of the entries to fetch,
  // along with the stamps of the files found unchanged. A watch has to exist before this call to
  // see what it opens.
  launcher::ChangedEntries check(const PackageIndex& index) const {
    CurrentFolderGuard in(working_);
    return launcher::entries_to_fetch(index);
  }

  // Keeps the order of the positions, and the tests compare whole vectors, so the order of the
  // fetched entries is part of what they expect.
  std::vector<std::string> fetched(const PackageIndex& index,
                                   const launcher::ChangedEntries& changed) const {
    std::vector<std::string> names;
    for (const std::size_t i : changed.fetch) names.push_back(index.entries[i].name);
    return names;
  }

  // Every installed file of the index but the version file, which is never
  // judged by its bytes.
  std::vector<fs::path> files_of(const PackageIndex& index) const {
    std::vector<fs::path> paths;
    for (const IndexEntry& line : index.entries) {
      // Existence is asked at the time of the call, so the same index gives fewer paths once a
      // file is gone. Call it after the install or change that the test is about.
      if (!line.is_folder() && line.name != kVersion && fs::exists(working_ / line.name))
        paths.push_back(working_ / line.name);
    }
    return paths;
  }

  std::optional<InstalledRecord> record() const {
    CurrentFolderGuard in(working_);
    return launcher::read_installed_record();
  }

  // root_ has to stay ahead of working_ and zip_: members are initialised in the order of their
  // declaration, and both paths are built from it.
  test_support::TempDir root_;
  const fs::path working_ = root_.path() / "work";
  // Beside the working folder and not in it, so emptying that folder leaves the archive alone.
  const fs::path zip_ = root_.path() / "package.zip";
  std::vector<ZipEntry> entries_;
  PackageIndex index_;
};

TEST_F(InstalledRecordTest, AFileItsRecordVouchesForIsNotOpened) {
  const std::optional<InstalledRecord> written = record();
  ASSERT_TRUE(written);
  EXPECT_EQ(written->files().size(), files_of(index_).size()) << "every file but the version";
  {
    // The block ends this watch before the second check, whose reads would otherwise be mixed with
    // those of the first.
    test_support::OpenWatch watch(files_of(index_));
    EXPECT_EQ(fetched(index_, check(index_)), std::vector<std::string>{kVersion});
    EXPECT_EQ(watch.opened(), std::set<fs::path>{});
  }
  // Without the record the same check reads every file, which the watch
  // sees.
  fs::remove(working_ / launcher::kInstalledRecord);
  test_support::OpenWatch watch(files_of(index_));
  EXPECT_EQ(fetched(index_, check(index_)), std::vector<std::string>{kVersion});
  // Held in a variable because the begin and end below must come from the same vector, and two
  // calls of files_of would give two.
  const std::vector<fs::path> all = files_of(index_);
  EXPECT_EQ(watch.opened(), std::set<fs::path>(all.begin(), all.end()));
}

// Being read and being fetched are separate outcomes. A moved stamp with an equal size has the
// file read, and its bytes then decide; a different size has it fetched without a read.
TEST_F(InstalledRecordTest, AFileWhoseStampMovedIsReadAndFetchedOnlyWhenItsBytesDiffer) {
  const fs::path edited = working_ / kEdited;
  struct Case {
    const char* name;
    void (*change)(const fs::path&);
    bool fetched;
    bool read;
  };
  const Case cases[] = {
      {"other bytes of the same size, the modification time put back",
       [](const fs::path& path) {
         std::string bytes = test_support::file_content(path).value();
         // Flipping one bit always gives a different byte, here at offset 11000 of 22000, while
         // the size stays the same.
         bytes[bytes.size() / 2] ^= 1;
         test_support::rewrite_keeping_mtime(path, bytes);
       },
       true, true},
      {"the same bytes written again, the modification time put back",
       [](const fs::path& path) {
         // The write still moves the change time, which cannot be put back as the modification
         // time can, so the stamp no longer matches and the file is read.
         test_support::rewrite_keeping_mtime(path, test_support::file_content(path).value());
       },
       false, true},
      {"the modification time moved",
       [](const fs::path& path) {
         fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(1));
       },
       false, true},
      {"only the change time moved (the same permissions set again)",
       [](const fs::path& path) {
         fs::permissions(path, fs::status(path).permissions(), fs::perm_options::replace);
       },
       false, true},
      {"another file with the same bytes and times renamed over it",
       [](const fs::path& path) {
         // The copy is made in the same folder, so the rename stays within one file system and
         // puts a different file, with its own id, under the old name.
         const fs::path copy = path.string() + ".copy";
         fs::copy_file(path, copy);
         fs::last_write_time(copy, fs::last_write_time(path));
         fs::rename(copy, path);
       },
       false, true},
      {"one byte more",
       [](const fs::path& path) { std::ofstream(path, std::ios::binary | std::ios::app) << 'x'; },
       true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reinstall();
    c.change(edited);
    // Made after the change, as some changes open the file themselves and would be counted as
    // reads of the check.
    test_support::OpenWatch watch(files_of(index_));
    const launcher::ChangedEntries changed = check(index_);
    std::vector<std::string> expected = {kVersion};
    if (c.fetched)
      expected.push_back(kEdited);
    EXPECT_EQ(fetched(index_, changed), expected);
    EXPECT_EQ(watch.opened(), c.read ? std::set<fs::path>{edited} : std::set<fs::path>{})
        << "only the changed file is read, and only when its size matches";
    // What a file was found with is what the next record may hold.
    const auto unchanged = changed.unchanged.find(kEdited);
    // This has to be an ASSERT, as the lines below would otherwise go through the end iterator
    // when the entry is missing.
    ASSERT_EQ(unchanged != changed.unchanged.end(), !c.fetched);
    if (!c.fetched) {
      // The stamp must be the one the file has now, not the one in the old record. With the old
      // one carried over, the next check would have to read the same file again.
      EXPECT_EQ(unchanged->second, platform::file_stamp(edited).value());
    }
  }
}

// The record is bound to the hash of the installed index's text. When the two do not belong
// together, or the record cannot be parsed, the check falls back to reading the files: that costs
// time, but nothing more is fetched.
TEST_F(InstalledRecordTest, ARecordThatIsNotTheInstalledIndexsIsNotUsed) {
  struct Case {
    const char* name;
    void (*change)(const fs::path& working);
  };
  const Case cases[] = {
      {"the installed index changed",
       [](const fs::path& working) {
         std::ofstream(working / launcher::kInstalledIndex, std::ios::app) << "\n";
       }},
      {"the installed index missing",
       [](const fs::path& working) { fs::remove(working / launcher::kInstalledIndex); }},
      {"the record cut short",
       [](const fs::path& working) {
         const fs::path path = working / launcher::kInstalledRecord;
         // One byte less takes away the last line feed, a form that the parser refuses.
         fs::resize_file(path, fs::file_size(path) - 1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reinstall();
    c.change(working_);
    test_support::OpenWatch watch(files_of(index_));
    EXPECT_EQ(fetched(index_, check(index_)), std::vector<std::string>{kVersion});
    EXPECT_EQ(watch.opened().size(), files_of(index_).size()) << "every file was read";
  }
}

TEST_F(InstalledRecordTest, TheRecordOfAnEarlierInstallationVouchesForNoFileOfALaterOne) {
  // A record kept from v1 beside the index of v1, as a cut could leave them
  // once v2's files are in place: the same names, sizes and modification
  // times (the archive's), other bytes.
  std::vector<ZipEntry> other = entries_;
  for (ZipEntry& entry : other) {
    // Flips a bit in the first byte of one file, so that its size stays equal and only its
    // contents and hash differ.
    if (entry.path == kEdited)
      entry.data[0] ^= 1;
  }
  const fs::path kept = root_.path() / "kept";
  fs::create_directory(kept);
  fs::copy_file(working_ / launcher::kInstalledRecord, kept / "record");
  fs::copy_file(working_ / launcher::kInstalledIndex, kept / "index");
  const fs::file_time_type modified = fs::last_write_time(working_ / kEdited);
  install(other);
  // Makes sure that size and modification time cannot give the change away, so the test depends on
  // the rest of the stamp.
  ASSERT_EQ(fs::last_write_time(working_ / kEdited), modified) << "the archive's time";
  // Record and index go back as a pair. They match each other, so the record itself is accepted
  // and only the stamps of the files can show that it is out of date.
  fs::copy_file(kept / "record", working_ / launcher::kInstalledRecord,
                fs::copy_options::overwrite_existing);
  fs::copy_file(kept / "index", working_ / launcher::kInstalledIndex,
                fs::copy_options::overwrite_existing);
  test_support::OpenWatch watch(files_of(index_));
  EXPECT_EQ(fetched(index_, check(index_)), (std::vector<std::string>{kVersion, kEdited}));
  EXPECT_EQ(watch.opened().size(), files_of(index_).size()) << "every file was replaced";
}

// An update by ranges: v2's changed entries staged from their spans of the
// real archive and installed over v1, after a file found unchanged was
// edited in the meantime (as while the ranges download).
TEST_F(InstalledRecordTest, TheRecordHoldsOnlyFilesWrittenOrFoundUnchangedSinceTheirCheck) {
  const std::vector<ZipEntry> v2 = package("v2\n");
  const std::string zip = test_support::zip_bytes(v2);
  const PackageIndex index =
      launcher::parse_package_index(test_support::package_index_text(zip)).index;
  // The stamps of the unchanged files are taken here, before the edit below. They are handed to
  // the staging later, which is how the install can notice that a file has moved on since.
  const launcher::ChangedEntries changed = check(index);
  EXPECT_EQ(fetched(index, changed),
            (std::vector<std::string>{kVersion, "Halvory/data/first.txt"}));
  std::string bytes = test_support::file_content(working_ / kEdited).value();
  bytes[0] ^= 1;
  test_support::rewrite_keeping_mtime(working_ / kEdited, bytes);
  {
    CurrentFolderGuard in(working_);
    launcher::RangeStaging staging(index, changed.unchanged);
    ASSERT_TRUE(staging.made());
    // Both ends of a span belong to it, hence the + 1 in the length: a span from 100 to 149 has 50
    // bytes.
    for (const launcher::ByteSpan& span : launcher::plan_spans(index, changed.fetch, zip.size())) {
      // The stream is a temporary that closes at the end of this statement, so the bytes are on
      // file before staging.add reads them. Each round overwrites the span before it.
      std::ofstream("span.bin", std::ios::binary)
          << zip.substr(static_cast<std::size_t>(span.first),
                        static_cast<std::size_t>(span.last - span.first + 1));
      std::string fault;
      ASSERT_TRUE(staging.add("span.bin", span, fault)) << fault;
    }
    const launcher::InstallResult installed = staging.install();
    ASSERT_TRUE(installed) << installed.detail;
    EXPECT_EQ(installed.kept, std::vector<std::string>{}) << "the dropped file was unchanged";
  }
  EXPECT_FALSE(fs::exists(working_ / kDropped));
  const std::optional<InstalledRecord> written = record();
  ASSERT_TRUE(written);
  std::set<std::string> names;
  for (const RecordedFile& file : written->files()) names.insert(file.name);
  EXPECT_EQ(names.count("Halvory/data/first.txt"), 1u) << "written by the update";
  EXPECT_EQ(names.count("Halvory/brindelclient.exe"), 1u) << "found unchanged, not touched since";
  EXPECT_EQ(names.count(kEdited), 0u) << "edited after its check: no one read what it holds";
  // The one missing is the edited file; the version file is already left out by files_of.
  EXPECT_EQ(names.size(), files_of(index).size() - 1);
  // So the next update reads it, and fetches it.
  test_support::OpenWatch watch(files_of(index));
  EXPECT_EQ(fetched(index, check(index)), (std::vector<std::string>{kVersion, kEdited}));
  EXPECT_EQ(watch.opened(), std::set<fs::path>{working_ / kEdited});
}

// The bytes decide, with or without a record: a moved stamp does not save the file, and changed
// bytes keep it and have it listed in the result's kept.
TEST_F(InstalledRecordTest, ADroppedFileGoesOnlyWhileItHoldsWhatThePackagePutThere) {
  struct Case {
    const char* name;
    void (*change)(const fs::path& working);
    bool stays;
  };
  const Case cases[] = {
      {"as installed", [](const fs::path&) {}, false},
      {"as installed, without a record",
       [](const fs::path& working) { fs::remove(working / launcher::kInstalledRecord); }, false},
      {"as installed, its stamp moved",
       [](const fs::path& working) {
         fs::last_write_time(working / kDropped,
                             fs::last_write_time(working / kDropped) + std::chrono::seconds(1));
       },
       false},
      {"other bytes of the same size and time",
       [](const fs::path& working) {
         // Seven bytes like the packaged "dropped", so neither the size nor the modification time
         // shows the edit.
         test_support::rewrite_keeping_mtime(working / kDropped, "DROPPED");
       },
       true},
      {"other bytes of the same size and time, without a record",
       [](const fs::path& working) {
         test_support::rewrite_keeping_mtime(working / kDropped, "DROPPED");
         fs::remove(working / launcher::kInstalledRecord);
       },
       true},
      {"longer",
       [](const fs::path& working) {
         std::ofstream(working / kDropped, std::ios::app) << " and more";
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reinstall();
    c.change(working_);
    const std::optional<std::string> before = test_support::file_content(working_ / kDropped);
    test_support::write_zip(zip_, package("v2\n"));
    const PackageIndex index = test_support::package_index_of(zip_);
    // Lasts to the end of the round, which lets the last check use kDropped as a relative path,
    // and ends before the next reinstall removes the folder.
    CurrentFolderGuard in(working_);
    const launcher::InstallResult installed = launcher::install_package(zip_.c_str(), index);
    ASSERT_TRUE(installed) << installed.detail;
    EXPECT_EQ(installed.kept,
              c.stays ? std::vector<std::string>{kDropped} : std::vector<std::string>{});
    EXPECT_EQ(test_support::file_content(kDropped), c.stays ? before : std::nullopt);
  }
}

}  // namespace
}  // namespace launcher_test
