// Bodies served in place of the listed package archive, against the real
// test server: each differs from the package index in one way, and each ends
// the update as a failed download while it arrives, with nothing left in the
// staging folder, the installed package byte for byte as it was and the next
// healthy run installing the update. A body whose bytes the index has never
// seen must not be unpacked whole first: the entries are checked as they
// stream in, so an entry that inflates far past its line stops at its line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "expected_texts.h"
#include "file_content.h"
#include "folder_tree.h"
#include "launcher_fixture.h"
#include "sequence_run.h"
#include "test_data.h"
#include "zip_maker.h"

namespace fault_test {
namespace {

namespace fs = std::filesystem;
using launcher_test::Archive;
using launcher_test::LauncherFixture;
using test_support::file_content;
using test_support::file_entry;
using test_support::folder_entry;
using test_support::link_entry;
using test_support::Reply;
using test_support::run_sequence;
using test_support::zip_bytes;
using test_support::ZipEntry;

constexpr const char* kDiffers = "differs from its index";

Reply reply(std::string body) {
  Reply r;
  r.body = std::move(body);
  return r;
}

// The update the index lists: the fixture's package with some data.
std::vector<ZipEntry> listed_update(const LauncherFixture& f) {
  std::vector<ZipEntry> entries = f.package_entries("v2\n", Archive::kGood);
  entries.push_back(folder_entry("Halvory/data/"));
  for (int i = 0; i < 4; ++i) {
    entries.push_back(file_entry("Halvory/data/" + std::to_string(i) + ".bin",
                                 test_support::incompressible_bytes(32 * 1024, 7u + i)));
  }
  return entries;
}

ZipEntry* entry_named(std::vector<ZipEntry>& entries, const std::string& path) {
  const auto found = std::find_if(entries.begin(), entries.end(),
                                  [&path](const ZipEntry& e) { return e.path == path; });
  return found == entries.end() ? nullptr : &*found;
}

struct HostileCase {
  const char* name;
  // Makes the body from the listed entries.
  std::string (*body)(std::vector<ZipEntry> entries);
};

void PrintTo(const HostileCase& c, std::ostream* out) {
  *out << c.name;
}

std::vector<HostileCase> hostile_cases() {
  return {
      {"version_file_inflating_far_past_its_line",
       [](std::vector<ZipEntry> e) {
         // 256 MiB of zeros deflate to a quarter of a MiB.
         entry_named(e, "Halvory/Version.txt")->data = std::string(256u << 20, '\0');
         return zip_bytes(e);
       }},
      {"data_file_inflating_past_its_line",
       [](std::vector<ZipEntry> e) {
         entry_named(e, "Halvory/data/1.bin")->data += std::string(64u << 20, '\0');
         return zip_bytes(e);
       }},
      {"same_size_other_bytes",
       [](std::vector<ZipEntry> e) {
         std::string& data = entry_named(e, "Halvory/data/2.bin")->data;
         data[data.size() / 2] = static_cast<char>(data[data.size() / 2] ^ 1);
         return zip_bytes(e);
       }},
      {"entry_not_in_the_index",
       [](std::vector<ZipEntry> e) {
         e.push_back(file_entry("Halvory/data/extra.bin", "not listed"));
         return zip_bytes(e);
       }},
      {"entries_out_of_order",
       [](std::vector<ZipEntry> e) {
         std::swap(e[e.size() - 1], e[e.size() - 2]);
         return zip_bytes(e);
       }},
      {"missing_entry",
       [](std::vector<ZipEntry> e) {
         e.pop_back();
         return zip_bytes(e);
       }},
      {"folder_where_the_index_says_file",
       [](std::vector<ZipEntry> e) {
         e.back() = folder_entry(e.back().path + "/");
         return zip_bytes(e);
       }},
      {"link_where_the_index_says_file",
       [](std::vector<ZipEntry> e) {
         e.back() = link_entry(e.back().path, "0.bin");
         return zip_bytes(e);
       }},
      {"many_empty_files",
       [](std::vector<ZipEntry> e) {
         std::vector<ZipEntry> many(e.begin(), e.begin() + 1);
         for (int i = 0; i < 20000; ++i)
           many.push_back(file_entry("Halvory/e" + std::to_string(i), ""));
         many.insert(many.end(), e.begin() + 1, e.end());
         return zip_bytes(many);
       }},
      {"name_windows_would_alter",
       [](std::vector<ZipEntry> e) {
         e.back().path = "Halvory/data/3.bin.";
         return zip_bytes(e);
       }},
      {"bytes_ahead_of_the_zip",
       [](std::vector<ZipEntry> e) { return std::string(4096, 'S') + zip_bytes(e); }},
  };
}

class HostilePackageTest : public ::testing::TestWithParam<HostileCase> {
 protected:
  void SetUp() override {
    f.server().set(launcher_test::kLauncherVersionPath, reply("3\n"));
    f.serve_archive(launcher_test::kSharewarePath, Archive::kGood, f.shareware_zip());
    // A healthy first run installs v1 and the game data.
    f.server().set(launcher_test::kPackageVersionPath, reply("v1\n"));
    f.serve_package("v1\n", Archive::kGood);
    ASSERT_EQ(run().exit_code, 0);
    f.server().set(launcher_test::kPackageVersionPath, reply("v2\n"));
  }

  test_support::SequenceResult run() {
    return run_sequence({f.start(), f.server().base_url(), f.options()});
  }

  std::string log() const { return file_content(f.working() / "brindellauncher.log").value_or(""); }

  LauncherFixture f;
};

TEST_P(HostilePackageTest, EndsAsAFailedDownloadWithThePackageUntouched) {
  const std::vector<ZipEntry> listed = listed_update(f);
  f.serve_index(zip_bytes(listed));
  f.server().set(launcher_test::kPackagePath, reply(GetParam().body(listed)));
  const FolderTree before = snapshot(f.package());

  const test_support::SequenceResult refused = run();
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.alerts, std::vector<std::string>{test_support::kMessageNoPackage});
  EXPECT_NE(log().find(kDiffers), std::string::npos) << log();
  EXPECT_FALSE(fs::exists(f.working() / "Staging"));
  EXPECT_FALSE(fs::exists(f.working() / "Halvory-Win32.zip"));
  EXPECT_FALSE(fs::exists(f.working() / "Halvory-Win32.zip.part"));
  for (const std::string& change : changed_paths(before, snapshot(f.package())))
    ADD_FAILURE() << change;

  f.server().set(launcher_test::kPackagePath, reply(zip_bytes(listed)));
  ASSERT_EQ(run().exit_code, 0) << log();
  for (const ZipEntry& entry : listed) {
    if (entry.kind == ZipEntry::Kind::kFile) {
      EXPECT_TRUE(file_content(f.working() / entry.path) == entry.data) << entry.path;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Bodies, HostilePackageTest, ::testing::ValuesIn(hostile_cases()),
                         [](const ::testing::TestParamInfo<HostileCase>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace fault_test
