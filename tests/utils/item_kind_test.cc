// The platform's view of an item where it stands, and a tree removal that
// ends at every symbolic link: what a link leads to is never looked into,
// and never removed.
#include "platform/item_kind.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using platform::ItemKind;

// Members are built in the order they are declared, so folder_ must stay above the two paths made
// from it. SetUp creates only outside_; at_ stays free for each case to fill.
class ItemKindTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(outside_);
    std::ofstream(outside_ / "kept.txt") << "the participant's";
  }

  const test_support::TempDir folder_;
  const fs::path outside_ = folder_.path() / "outside";
  const fs::path at_ = folder_.path() / "item";
};

TEST_F(ItemKindTest, TellsTheItemItselfNeverWhatItLeadsTo) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& outside, const fs::path& at)> make;
    const char* asked;  // below the item, or the item itself when empty
    ItemKind kind;
  };
  // below_a_file asks for item/inner while item is a plain file. The system then reports ENOTDIR
  // rather than ENOENT, and both must count as kNothing.
  const std::vector<Case> cases = {
      {"nothing", [](const fs::path&, const fs::path&) {}, "", ItemKind::kNothing},
      {"below_a_file", [](const fs::path&, const fs::path& at) { std::ofstream(at) << "x"; },
       "inner", ItemKind::kNothing},
      {"file", [](const fs::path&, const fs::path& at) { std::ofstream(at) << "x"; }, "",
       ItemKind::kFile},
      {"folder", [](const fs::path&, const fs::path& at) { fs::create_directory(at); }, "",
       ItemKind::kFolder},
      {"link_to_a_folder",
       [](const fs::path& outside, const fs::path& at) {
         fs::create_directory_symlink(outside, at);
       },
       "", ItemKind::kLink},
      {"link_to_a_file",
       [](const fs::path& outside, const fs::path& at) {
         fs::create_symlink(outside / "kept.txt", at);
       },
       "", ItemKind::kLink},
      {"dangling_link",
       [](const fs::path& outside, const fs::path& at) { fs::create_symlink(outside / "no", at); },
       "", ItemKind::kLink},
      {"pipe", [](const fs::path&, const fs::path& at) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); },
       "", ItemKind::kOther},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A failed ASSERT inside make leaves only the lambda, so the checks below still run.
    c.make(outside_, at_);
    // Appending an empty name would give "item/", and a trailing slash makes the system follow a
    // link, so at_ is passed as it is.
    EXPECT_EQ(platform::item_kind(*c.asked == '\0' ? at_ : at_ / c.asked), c.kind);
    // Removes a link and not its target, and does not throw when the case made nothing, so at_ is
    // free for the next case.
    fs::remove(at_);
  }
}

TEST_F(ItemKindTest, TreeRemovalTakesLinksAsLinks) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& outside, const fs::path& at)> make;
  };
  const std::vector<Case> cases = {
      {"link_in_its_place", [](const fs::path& outside,
                               const fs::path& at) { fs::create_directory_symlink(outside, at); }},
      {"link_deep_inside",
       [](const fs::path& outside, const fs::path& at) {
         fs::create_directories(at / "a/b");
         std::ofstream(at / "a/b/staged.txt") << "ours";
         // A removal that walked into this link would reach kept.txt and delete it.
         fs::create_directory_symlink(outside, at / "a/b/0");
         fs::create_symlink(outside / "kept.txt", at / "a/file_link");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.make(outside_, at_);
    EXPECT_TRUE(platform::remove_tree(at_));
    // A link left behind would show as kLink even with its target gone, so kNothing proves that
    // the item itself went.
    EXPECT_EQ(platform::item_kind(at_), ItemKind::kNothing);
    std::string kept;
    // If kept.txt is gone, kept stays empty and the comparison fails.
    std::getline(std::ifstream(outside_ / "kept.txt"), kept);
    EXPECT_EQ(kept, "the participant's");
  }
  EXPECT_TRUE(platform::remove_tree(at_)) << "nothing there is nothing left";
}

}  // namespace
