// The publishing tool with earlier publications: which entries get patches
// from which earlier contents, that each patch gives the new content back
// from its base, and that a publication without them is as it always was.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <utility>

#include "describe_zip.h"
#include "distribution_names.h"
#include "file_content.h"
#include "file_hash.h"
#include "manifest_signature.h"
#include "package_index.h"
#include "patch_maker.h"
#include "subprocess.h"
#include "temp_dir.h"
#include "test_data.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::exited;
using test_support::file_content;

namespace {

// `bytes` with `with` written over it at `at`.
std::string edited(std::string bytes, std::size_t at, const std::string& with) {
  // The length stays the same as long as `with` fits: 7 bytes at 299990 end at 299997 of 300000.
  // Past the end the string would grow, and an `at` beyond its size throws.
  bytes.replace(at, with.size(), with);
  return bytes;
}

launcher::FileHash hash_of(const std::string& bytes) {
  launcher::FileHasher hasher;
  hasher.update(bytes.data(), bytes.size());
  return hasher.finish().hash;
}

publish::Bytes bytes_of(const std::string& text) {
  return publish::Bytes(text.begin(), text.end());
}

// Fixture that keeps several publications side by side in one temporary folder. Each publish()
// rebuilds the package folder from scratch but leaves the other output folders alone, so a later
// call can name them through previous(), and index_of() reads back what a publication says about
// its entries and patches.
class PublishPatchTest : public ::testing::Test {
 protected:
  void SetUp() override { std::ofstream(root_ / "pak0.pak", std::ios::binary) << "pak"; }

  // Makes the package folder hold exactly `files` and publishes it into
  // `output`, with `extra` arguments.
  test_support::Finished publish(const std::map<std::string, std::string>& files,
                                 const std::string& output,
                                 const std::vector<std::string>& extra = {}) {
    // Without this, files of the version published before would stay in the folder and be
    // published again.
    fs::remove_all(root_ / "package");
    for (const auto& [name, content] : files) {
      fs::create_directories((root_ / "package" / name).parent_path());
      std::ofstream(root_ / "package" / name, std::ios::binary) << content;
    }
    // `output` is both the package version and the folder name: publish(version(2), "v2") writes
    // version v2 into the folder v2.
    std::vector<std::string> argv = {PUBLISH_PATH,
                                     "--package",
                                     (root_ / "package").string(),
                                     "--package-version",
                                     output,
                                     "--launcher-version",
                                     "3",
                                     "--game-data",
                                     (root_ / "pak0.pak").string(),
                                     "--output",
                                     (root_ / output).string()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    // The result is returned unchecked, because one test expects the tool to fail.
    return test_support::run(argv, 120s);
  }

  // Builds a single argument, so a test can repeat it in `extra` to name several earlier
  // publications.
  std::string previous(const std::string& folder) const {
    return "--previous=" + (root_ / folder).string();
  }

  // A missing index is read as empty text. A parse error is reported with EXPECT because ASSERT
  // cannot be used in a function that returns a value; the caller still gets whatever was parsed.
  launcher::PackageIndex index_of(const std::string& folder) const {
    const std::string text =
        file_content(root_ / folder / launcher::kServerPackageIndex).value_or("");
    const launcher::PackageIndexParse parsed = launcher::parse_package_index(text);
    EXPECT_TRUE(parsed.ok()) << "line " << parsed.bad_line << " of\n" << text;
    return parsed.index;
  }

  const test_support::TempDir temp_;
  const fs::path root_ = temp_.path();
};

// Three versions of a package: the client changes every time, the data
// file once, a small text every time (too small to patch), one file only in
// the last, one never.
const std::string kClient1 = test_support::incompressible_bytes(200000, 1);
// These constants build on one another and are initialised from top to bottom, so their order must
// stay. kClient2 differs from kClient1 in 6 bytes and keeps its length of 200000.
const std::string kClient2 = edited(kClient1, 5000, "second");
// Carries the edit of kClient2 further, so it differs from kClient1 in two places, and the added
// tail makes it 200004 bytes long: the patches also have to cope with a changed size.
const std::string kClient3 = edited(kClient2 + "tail", 150000, "third");
const std::string kData1 = test_support::incompressible_bytes(300000, 2);
const std::string kData2 = edited(kData1, 299990, "changed");
const std::string kKept = test_support::incompressible_bytes(100000, 3);
const std::string kLate = edited(kKept, 10, "late");

// Meant for n from 1 to 3. Version 2, for example, holds kClient2, kData2, "notes 2" and kKept
// under both same.bin and late.bin.
std::map<std::string, std::string> version(int n) {
  return {{"brindelclient.exe", n == 1   ? kClient1
                                : n == 2 ? kClient2
                                         : kClient3},
          {"id1/data.bin", n == 1 ? kData1 : kData2},
          {"notes.txt", "notes " + std::to_string(n)},
          {"same.bin", kKept},
          {"late.bin", n == 3 ? kLate : kKept}};
}

// Publishes v1, v2 and v3, then applies each patch listed in v3's index to the earlier content it
// names. The client has two bases, since all three versions differ; the data file has only kData1,
// since v2 already holds the current bytes; late.bin has only kKept, which v1 and v2 share.
TEST_F(PublishPatchTest, PatchesEveryChangedEntryFromEachEarlierContentOnce) {
  ASSERT_EQ(publish(version(1), "v1").status, exited(0));
  EXPECT_FALSE(fs::exists(root_ / "v1" / launcher::kServerPackagePatches));
  ASSERT_EQ(publish(version(2), "v2", {previous("v1")}).status, exited(0));
  const auto third = publish(version(3), "v3", {previous("v2"), previous("v1")});
  ASSERT_EQ(third.status, exited(0)) << third.output;

  // Each base is what an earlier version held under the entry's name; a
  // content two versions shared is one base.
  const std::map<std::string, std::set<std::string>> expected_bases = {
      {"Halvory/brindelclient.exe", {kClient2, kClient1}},
      {"Halvory/id1/data.bin", {kData1}},
      {"Halvory/late.bin", {kKept}}};
  const std::map<std::string, std::string> contents = {{"Halvory/brindelclient.exe", kClient3},
                                                       {"Halvory/id1/data.bin", kData2},
                                                       {"Halvory/late.bin", kLate}};
  // The index names a base by its hash alone, so this map leads from the hash back to the bytes
  // the patch must be applied to.
  const std::map<launcher::FileHash, std::string> earlier = {{hash_of(kClient1), kClient1},
                                                             {hash_of(kClient2), kClient2},
                                                             {hash_of(kData1), kData1},
                                                             {hash_of(kKept), kKept}};
  const launcher::PackageIndex index = index_of("v3");
  const std::string patches =
      file_content(root_ / "v3" / launcher::kServerPackagePatches).value_or("");
  std::map<std::string, std::set<std::string>> bases;
  // Ends up as the end of the last patch listed, which is compared with the size of the patch file
  // after the loop.
  std::uint64_t end = 0;
  for (const launcher::IndexPatch& patch : index.patches) {
    // A patch refers to its entry by position in the index's entries, not by name.
    const launcher::IndexEntry& entry = index.entries[patch.entry];
    SCOPED_TRACE(entry.name);
    ASSERT_EQ(earlier.count(patch.base_hash), 1u);
    const std::string& base = earlier.at(patch.base_hash);
    EXPECT_EQ(patch.base_size, base.size());
    bases[entry.name].insert(base);
    // Much smaller than the entry, and it gives the entry back.
    EXPECT_LE(patch.size * 4, entry.compressed);
    // Stops before substr() could return a shortened patch. When the patch file is missing,
    // `patches` is empty and the first patch fails here.
    ASSERT_LE(patch.offset + patch.size, patches.size());
    const auto result = publish::patch_result(
        bytes_of(base), bytes_of(patches.substr(patch.offset, patch.size)), entry.size);
    ASSERT_TRUE(result);
    EXPECT_TRUE(*result == bytes_of(contents.at(entry.name)));
    end = patch.offset + patch.size;
  }
  // Also covers what must not be patched: a patch for notes.txt or same.bin would add a name that
  // expected_bases lacks.
  EXPECT_EQ(bases, expected_bases);
  EXPECT_EQ(end, patches.size()) << "the patch file holds the patches and nothing more";
  // The entries themselves are as without patches.
  const launcher::PackageIndex archive_only =
      publish::describe_zip(root_ / "v3" / launcher::kServerPackageArchive);
  // With its patches cleared, the published index must format to the same text as one derived from
  // the archive alone.
  launcher::PackageIndex without = index;
  without.patches.clear();
  EXPECT_EQ(launcher::format_package_index(without), launcher::format_package_index(archive_only));
}

// Publishes twice into the same folder, first with an earlier publication and then without, so the
// second run has to remove the patch file the first one left.
TEST_F(PublishPatchTest, WithoutEarlierPublicationsThereIsNoPatchFile) {
  ASSERT_EQ(publish(version(1), "v1").status, exited(0));
  ASSERT_EQ(publish(version(2), "out", {previous("v1")}).status, exited(0));
  // Makes sure there is a patch file to remove; otherwise its absence further down would prove
  // nothing.
  ASSERT_TRUE(fs::exists(root_ / "out" / launcher::kServerPackagePatches));
  ASSERT_EQ(publish(version(3), "out").status, exited(0));
  EXPECT_FALSE(fs::exists(root_ / "out" / launcher::kServerPackagePatches))
      << "the earlier publication's patches are gone";
  const std::string index =
      file_content(root_ / "out" / launcher::kServerPackageIndex).value_or("");
  EXPECT_EQ(index, launcher::format_package_index(
                       publish::describe_zip(root_ / "out" / launcher::kServerPackageArchive)));
  // rfind() with position 0 can match only at the start, so this checks that the index begins with
  // the format line.
  EXPECT_EQ(index.rfind(launcher::kPackageIndexFormatLine, 0), 0u);
  // An earlier publication in which nothing patchable changed gives none.
  ASSERT_EQ(publish(version(3), "again", {previous("out")}).status, exited(0));
  EXPECT_FALSE(fs::exists(root_ / "again" / launcher::kServerPackagePatches));
  EXPECT_TRUE(index_of("again").patches.empty());
}

// Makes a key pair, publishes v1 without and v2 with an earlier publication, both signed, and
// compares v2's manifest line for the patch file with the size and hash of the file on disk.
TEST_F(PublishPatchTest, SignedManifestListsThePatchFile) {
  ASSERT_EQ(
      test_support::run({PUBLISH_PATH, "keygen", "--secret-key", (root_ / "secret.key").string(),
                         "--public-key", (root_ / "public.key").string()},
                        60s)
          .status,
      exited(0));
  const std::string key = "--secret-key=" + (root_ / "secret.key").string();
  ASSERT_EQ(publish(version(1), "v1", {key}).status, exited(0));
  ASSERT_EQ(publish(version(2), "v2", {key, previous("v1")}).status, exited(0));
  // The fallback is a newline rather than an empty string because pop_back() on an empty string is
  // undefined. The last character, the line's end, is dropped before the key is parsed.
  std::string public_line = file_content(root_ / "public.key").value_or("\n");
  public_line.pop_back();
  const auto verified =
      launcher::verify_manifest(file_content(root_ / "v2" / launcher::kServerManifest).value_or(""),
                                {launcher::parse_public_key(public_line).value()});
  ASSERT_TRUE(verified.ok());
  const launcher::ManifestFile* line =
      launcher::find_manifest_file(verified.manifest, launcher::kServerPackagePatches);
  ASSERT_NE(line, nullptr);
  const auto digest = launcher::hash_file(root_ / "v2" / launcher::kServerPackagePatches);
  ASSERT_TRUE(digest);
  EXPECT_EQ(line->size, digest->size);
  EXPECT_EQ(line->hash, digest->hash);
  // The patch file comes last in the manifest, so this fixes its place as well as its presence.
  EXPECT_EQ(verified.manifest.files.back().name, launcher::kServerPackagePatches);
  // Signed again, the folder keeps its patches: the index is the same.
  const std::string index = file_content(root_ / "v2" / launcher::kServerPackageIndex).value_or("");
  ASSERT_EQ(
      test_support::run({PUBLISH_PATH, "resign", key, "--output", (root_ / "v2").string()}, 60s)
          .status,
      exited(0));
  EXPECT_EQ(file_content(root_ / "v2" / launcher::kServerPackageIndex), index);
  EXPECT_TRUE(fs::exists(root_ / "v2" / launcher::kServerPackagePatches));
  // Without patches the manifest lists the five files alone.
  const auto unpatched =
      launcher::verify_manifest(file_content(root_ / "v1" / launcher::kServerManifest).value_or(""),
                                {launcher::parse_public_key(public_line).value()});
  ASSERT_TRUE(unpatched.ok());
  EXPECT_EQ(launcher::find_manifest_file(unpatched.manifest, launcher::kServerPackagePatches),
            nullptr);
}

// Each case passes unusable --previous arguments and expects exit code 1, a message that names the
// reason, and no output folder.
TEST_F(PublishPatchTest, RefusesEarlierPublicationsItCannotUseAndWritesNothing) {
  ASSERT_EQ(publish(version(1), "v1").status, exited(0));
  fs::create_directory(root_ / "empty");
  struct Case {
    const char* name;
    std::vector<std::string> extra;
    const char* message;
  };
  // The first case names one folder four times, so repeats count towards the limit of 3. In the
  // second, `out` has just been removed, so the tool must recognise it by its path and not by its
  // content. In the third, the folder exists but holds no archive.
  const std::vector<Case> cases = {
      {"too many",
       {previous("v1"), previous("v1"), previous("v1"), previous("v1")},
       "At most 3 earlier distributions"},
      {"the output itself", {previous("out")}, "is the folder being written"},
      {"no archive", {previous("empty")}, "has no file \"Halvory-Win32.zip\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has to start without the folder, or its absence at the end would not show that the
    // refused run wrote nothing.
    fs::remove_all(root_ / "out");
    const auto result = publish(version(2), "out", c.extra);
    EXPECT_EQ(result.status, exited(1));
    EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
    EXPECT_FALSE(fs::exists(root_ / "out"));
  }
}

}  // namespace
