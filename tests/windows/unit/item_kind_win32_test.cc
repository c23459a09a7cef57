// Reparse points on Windows. std::filesystem there reads a junction or a
// link to a folder as the folder it leads to; the platform layer takes it
// for a link: its kind is a link, a tree removal removes it as the link and
// leaves what it leads to, and the folder guard refuses a path through it.
// The links come from the host (make_links.cmake): a folder "documents"
// holding "kept.txt", a link "link" to it, and a tree "tree" holding a real
// folder "real" and a link "inside" to "documents".
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "file_content.h"
#include "folder_guard.h"
#include "platform/item_kind.h"

namespace {

namespace fs = std::filesystem;
using platform::ItemKind;

const fs::path kLinks = LINKS_FOLDER;

void expect_documents_kept(const fs::path& set) {
  EXPECT_EQ(test_support::file_content(set / "documents/kept.txt"), "the participant's");
}

TEST(ReparsePoints, AreLinksNotTheFoldersTheyLeadTo) {
  const fs::path set = kLinks / "kinds";
  ASSERT_EQ(platform::item_kind(set / "documents/kept.txt"), ItemKind::kFile)
      << "the host made no links in " << set.string();
  struct Case {
    const char* path;
    ItemKind kind;
  };
  const std::vector<Case> cases = {
      {"documents", ItemKind::kFolder},
      {"link", ItemKind::kLink},
      {"tree", ItemKind::kFolder},
      {"tree/inside", ItemKind::kLink},
      {"missing", ItemKind::kNothing},
      {"missing/below", ItemKind::kNothing},
      {"tree/real/staged.txt", ItemKind::kFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(platform::item_kind(set / c.path), c.kind);
  }
}

TEST(ReparsePoints, OnTheWayOfAnEntryAreRefused) {
  launcher::FolderGuard guard(kLinks / "guard");
  EXPECT_FALSE(guard.allows("link/new.txt", false));
  EXPECT_FALSE(guard.allows("link/", true));
  EXPECT_FALSE(guard.allows("tree\\inside\\deeper\\new.txt", false));
  EXPECT_TRUE(guard.allows("tree/real/new.txt", false));
}

// Windows removes a junction itself. Wine cannot remove the POSIX link
// behind its reparse point (its folder removal reaches the folder the link
// leads to, which holds a file, so that stays): there the link is left, and
// the removal says so.
TEST(ReparsePoints, TreeRemovalLeavesWhatTheyLeadTo) {
  const fs::path set = kLinks / "removal";
  ASSERT_EQ(platform::item_kind(set / "link"), ItemKind::kLink);

  const bool tree_removed = platform::remove_tree(set / "tree");
  EXPECT_EQ(platform::item_kind(set / "tree/real"), ItemKind::kNothing);
  EXPECT_EQ(tree_removed, platform::item_kind(set / "tree") == ItemKind::kNothing);
  expect_documents_kept(set);

  const bool link_removed = platform::remove_tree(set / "link");
  EXPECT_EQ(link_removed, platform::item_kind(set / "link") == ItemKind::kNothing);
  expect_documents_kept(set);
  EXPECT_EQ(platform::item_kind(set / "documents"), ItemKind::kFolder);
}

}  // namespace
