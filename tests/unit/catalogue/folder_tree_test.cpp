// The folder tree as the items page walks and edits it: a path of positions that may have
// outlived a folder, typed names, the rename prefix rule and the refusals to delete.
#include "ui/catalogue/folder_tree.h"

#include <gtest/gtest.h>

using namespace vendrika;

namespace {
// Food has no subFolders field, while Cans and Sodas carry an empty one, so both shapes of a
// childless folder are here. The tree is shared and const; a test that edits must take its own
// copy.
const Json kTree = Json::parse(R"([
  {"name": "Drinks", "subFolders": [{"name": "Soda", "subFolders": [{"name": "Cans", "subFolders": []}]},
                                    {"name": "Sodas", "subFolders": []}]},
  {"name": "Food"}
])");
}  // namespace

TEST(FolderTree, APathWalksAsFarAsTheTreeStillGoes) {
  struct Case {
    std::vector<int> path;
    std::string folderName;
    std::vector<int> walked;
    std::size_t shown;
  };
  // The last number is how many folders the level holds where the walk stopped: 2 at the root
  // (Drinks, Food) and 2 in Drinks (Soda, Sodas). In {0, 5, 0} position 5 is past the end of
  // Drinks, so the rest of the path is dropped, including the final 0, which must not be tried
  // against Drinks.
  for (const Case& c : std::vector<Case>{
           {{}, "", {}, 2},
           {{0}, "/Drinks", {0}, 2},
           {{0, 0, 0}, "/Drinks/Soda/Cans", {0, 0, 0}, 0},
           {{1}, "/Food", {1}, 0},            // no subFolders field: an empty level
           {{0, 5, 0}, "/Drinks", {0}, 2},    // removed on another device: stop at /Drinks
           {{-1}, "", {}, 2},
       }) {
    const OpenFolder open = walkFolders(kTree, c.path);
    EXPECT_EQ(open.folderName, c.folderName);
    EXPECT_EQ(open.positions, c.walked);
    EXPECT_EQ(open.level->size(), c.shown) << c.folderName;
  }
  // Even a null tree yields a level that can be dereferenced, so callers can loop over it without
  // a null check.
  EXPECT_TRUE(walkFolders(Json(), {0}).level->empty()) << "a store without a tree";

  // Food starts without subFolders, so levelToEdit has to create the array inside the tree and
  // return a reference to it. Had it returned a detached level, Bread would not be found through
  // tree[1].
  Json tree = kTree;
  levelToEdit(tree, {1}).push_back(Json{{"name", "Bread"}});
  EXPECT_EQ(tree[1]["subFolders"][0]["name"], "Bread");
}

TEST(FolderTree, TypedNamesAreTrimmedAndSlashesBecomeDashes) {
  // Folder paths are joined with slashes, so a slash kept in a name would read as one more level.
  EXPECT_EQ(cleanFolderName("  Wines/Spirits \t"), "Wines-Spirits");
  EXPECT_EQ(cleanFolderName("   "), "");
  // The match ignores letter case but needs the whole name, so the prefix "Drink" is free to use.
  EXPECT_TRUE(hasFolderNamed(kTree, "drinks"));
  EXPECT_FALSE(hasFolderNamed(kTree, "Drink"));
  EXPECT_EQ(folderExistsMessage("drinks"), "Folder: drinks already exist");
}

TEST(FolderTree, ARenameMovesTheFolderAndWhatIsBelowItOnly) {
  struct Case {
    const char* itemFolder;
    std::optional<std::string> moved;
  };
  // A path moves when it equals the old one or continues it with a slash. "/Drinks/Sodas" starts
  // with the same letters but goes on with "s", so it stays; nullopt means the item keeps its
  // folder.
  for (const Case& c : std::vector<Case>{
           {"/Drinks/Soda", "/Drinks/Pop"},
           {"/Drinks/Soda/Cans", "/Drinks/Pop/Cans"},
           {"/Drinks/Sodas", std::nullopt},
           {"/Drinks", std::nullopt},
           {"", std::nullopt},
       }) {
    EXPECT_EQ(renamedFolderPath(c.itemFolder, "/Drinks/Soda", "/Drinks/Pop"), c.moved) << c.itemFolder;
  }
}

TEST(FolderTree, OnlyAnEmptyFolderIsDeleted) {
  const std::string header = "You can only delete an empty folder \xF0\x9F\x98\x94";
  struct Case {
    Json folder;
    std::size_t items;
    std::optional<std::string> message;
  };
  const Json one = Json::parse(R"({"name": "A", "subFolders": [{"name": "B"}]})");
  const Json two = Json::parse(R"({"name": "A", "subFolders": [{"name": "B"}, {"name": "C"}]})");
  const Json empty = Json::parse(R"({"name": "A", "subFolders": []})");
  // Subfolders are reported before items: the folder with two subfolders and 3 items gets the
  // subfolder message.
  for (const Case& c : std::vector<Case>{
           {one, 0, "The Folder contains a subfolder"},
           {two, 3, "The Folder contains subfolders"},
           {empty, 1, "The Folder contains an item"},
           {empty, 2, "The Folder contains items"},
           {empty, 0, std::nullopt},
       }) {
    const auto refusal = folderDeleteRefusal(c.folder, c.items);
    ASSERT_EQ(refusal.has_value(), c.message.has_value());
    if (!refusal) continue;
    EXPECT_EQ(refusal->header, header);
    EXPECT_EQ(refusal->message, *c.message);
    EXPECT_EQ(refusal->buttons, std::vector<std::string>{"ok"});
  }
}
