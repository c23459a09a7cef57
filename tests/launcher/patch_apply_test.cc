// Patches in an update: the spans of the patch file that hold the wanted
// patches, and a patch applied to the installed file, held to its line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "current_folder_guard.h"
#include "file_content.h"
#include "file_hash.h"
#include "package_index.h"
#include "patch_apply.h"
#include "patch_maker.h"
#include "patch_plan.h"
#include "temp_dir.h"
#include "test_data.h"

namespace launcher_test {
namespace {

namespace fs = std::filesystem;
using launcher::ByteSpan;
using launcher::IndexEntry;
using launcher::IndexPatch;
using launcher::PackageIndex;

// `wanted` holds positions in the index's patch list; an empty `spans` stands both for nothing
// wanted and for a request the planner turns down.
struct SpanCase {
  const char* name;
  std::vector<std::size_t> wanted;
  std::uint64_t file_size;
  std::vector<ByteSpan> spans;
};

TEST(PatchPlanTest, SpansHoldTheWantedPatchesJoinedAcrossSmallGaps) {
  PackageIndex index;
  // Each entry gives its offset second and its length third, so the patches lie end to end: bytes
  // 0-99, 100-149, 150-200149, 200150-200159 and 200160.
  index.patches = {{0, 0, 100, 1, {}},
                   {0, 100, 50, 2, {}},
                   {0, 150, 200000, 3, {}},
                   {0, 200150, 10, 4, {}},
                   {0, 200160, 1, 5, {}}};
  const std::uint64_t size = 200161;
  // Both ends of a span are inclusive: patch 1, at offset 100 with 50 bytes, is 100-149. Wanting 2
  // and 4 leaves a gap of only the 10 bytes of patch 3, so one span covers all three yet lists
  // just {2, 4}. Wanting 0 and 3 leaves a gap of 200050 bytes, which splits them. With the file
  // one byte shorter, patch 4 at offset 200160 falls just outside it.
  const std::vector<SpanCase> cases = {
      {"one patch", {1}, size, {{100, 149, {1}}}},
      {"neighbours", {0, 1}, size, {{0, 149, {0, 1}}}},
      {"a large gap between", {0, 3}, size, {{0, 99, {0}}, {200150, 200159, {3}}}},
      {"a gap of a small patch", {2, 4}, size, {{150, 200160, {2, 4}}}},
      {"the last byte of the file", {4}, size, {{200160, 200160, {4}}}},
      {"nothing wanted", {}, size, {}},
      {"not rising", {1, 0}, size, {}},
      {"one twice", {1, 1}, size, {}},
      {"beyond the patches", {5}, size, {}},
      {"beyond the file", {4}, size - 1, {}},
  };
  for (const SpanCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<ByteSpan> spans = launcher::plan_patch_spans(index, c.wanted, c.file_size);
    // Stops here on a different count, since the loop below indexes both lists by the same `i`.
    ASSERT_EQ(spans.size(), c.spans.size());
    for (std::size_t i = 0; i < spans.size(); ++i) {
      EXPECT_EQ(spans[i].first, c.spans[i].first);
      EXPECT_EQ(spans[i].last, c.spans[i].last);
      EXPECT_EQ(spans[i].entries, c.spans[i].entries);
    }
  }
}

using Bytes = std::vector<unsigned char>;

Bytes bytes_of(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

launcher::FileHash hash_of(const std::string& text) {
  launcher::FileHasher hasher;
  hasher.update(text.data(), text.size());
  return hasher.finish().hash;
}

class PatchApplyTest : public ::testing::Test {
 protected:
  // Declared before the guard, which needs its path; members are destroyed in reverse, so the
  // guard goes first and the folder after it. The relative paths in the test resolve inside this
  // folder.
  const test_support::TempDir temp_;
  const test_support::CurrentFolderGuard in_temp_{temp_.path()};
};

struct ApplyCase {
  const char* name;
  // Changes what is installed, the line or the patch before it is applied.
  std::function<void(std::string& installed, IndexEntry& line, Bytes& patch)> change;
  const char* fault;  // nullptr: applied
};

TEST_F(PatchApplyTest, APatchGivesItsLineOrNothing) {
  const std::string before = test_support::incompressible_bytes(100000, 31);
  std::string after = before;
  // Twelve bytes give way to thirteen, and sixteen more are appended, so the result has 100017
  // bytes against the base's 100000. Differing sizes keep a mix-up of the two from passing.
  after.replace(4000, 12, "a new passage");
  after += "and a longer end";
  const Bytes made = publish::make_patch(bytes_of(before), bytes_of(after));
  // Each case spoils one thing and names a part of the fault text expected for it. A flipped bit
  // in the installed file keeps its size, so that case gets past the size check and is expected to
  // fail on the hash of the result.
  const std::vector<ApplyCase> cases = {
      {"the base installed", [](auto&, auto&, auto&) {}, nullptr},
      {"an installed file of another size",
       [](std::string& installed, auto&, auto&) { installed.pop_back(); },
       "has no installed file of its base's size"},
      {"an installed file of other bytes",
       [](std::string& installed, auto&, auto&) { installed[10] ^= 1; },
       "does not give the file the index lists"},
      {"a line shorter than the result", [](auto&, IndexEntry& line, auto&) { line.size -= 1; },
       "does not decode to the index's"},
      {"a line longer than the result", [](auto&, IndexEntry& line, auto&) { line.size += 1; },
       "does not decode to the index's"},
      {"a line of other bytes", [](auto&, IndexEntry& line, auto&) { line.hash[0] ^= 1; },
       "does not give the file the index lists"},
      {"bytes that are no frame",
       [](auto&, auto&, Bytes& patch) {
         // XOR with a nonzero value changes every byte and leaves the length as it was.
         for (unsigned char& byte : patch) byte ^= 0x5a;
       },
       "does not decode"},
      {"a frame cut short", [](auto&, auto&, Bytes& patch) { patch.resize(patch.size() / 2); },
       "does not decode"},
      {"a line beyond the bound",
       [](auto&, IndexEntry& line, auto&) { line.size = launcher::kPatchContentMaxBytes + 1; },
       "beyond the bound"},
  };
  for (const ApplyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what an earlier case staged; otherwise a refused patch could seem to have left a file
    // behind.
    fs::remove_all("Staging");
    fs::create_directories("Halvory/data");
    std::string installed = before;
    IndexEntry line;
    line.name = "Halvory/data/program.bin";
    line.size = after.size();
    line.hash = hash_of(after);
    Bytes patch = made;
    c.change(installed, line, patch);
    // The temporary stream closes at the end of this statement, so the file is fully written
    // before the patch is applied. Opening it also truncates the previous case's file.
    std::ofstream("Halvory/data/program.bin", std::ios::binary) << installed;
    // Built after the change: the length is that of the patch as altered, so a frame cut short
    // still agrees with its entry and has to fail in decoding. The base's size and hash come from
    // the untouched `before`, so an altered installed file no longer matches them.
    const IndexPatch base{0, 0, patch.size(), before.size(), hash_of(before)};
    std::string fault;
    const bool applied = launcher::apply_patch(line, base, patch, "Staging", fault);
    const std::optional<std::string> staged = test_support::file_content("Staging/" + line.name);
    if (c.fault == nullptr) {
      EXPECT_TRUE(applied) << fault;
      // An empty optional never equals a string, so this also fails when nothing was staged.
      EXPECT_EQ(staged, after);
      continue;
    }
    EXPECT_FALSE(applied);
    EXPECT_NE(fault.find(c.fault), std::string::npos) << fault;
    EXPECT_FALSE(staged) << "nothing is staged of a refused patch";
  }
}

}  // namespace
}  // namespace launcher_test
