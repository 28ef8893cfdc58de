#pragma once
// Walking and editing the store's folder tree as the items page does: the open folder is a path
// of positions (top level, then within that folder's `subFolders`, ...), never a reference, so
// the view can be rebuilt from a fresh copy of the tree; and the rules for naming, renaming and
// deleting a folder.
#include "ui/catalogue/alert_text.h"
#include "ui/common/record.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vendrika {

// The level a path of positions opens. Another device may have removed a folder since the path
// was taken: a position past the end of its level stops the walk there, and `positions` keeps
// only the steps that were taken.
struct OpenFolder {
  const Json* level = nullptr;   // the sub-folders shown (the top level at the root); never null
  std::string folderName;        // "/Drinks/Soda"; empty at the root
  std::vector<int> positions;    // the steps walked
};
OpenFolder walkFolders(const Json& folders, const std::vector<int>& positions);
// The same walk over the tree to edit: the list at the open level (made a list when it is not).
Json& levelToEdit(Json& folders, const std::vector<int>& positions);

// A typed folder name: trimmed, every "/" made "-"; empty when nothing is left.
std::string cleanFolderName(std::string_view typed);
// Whether a folder of the level has the name without regard to letter case.
bool hasFolderNamed(const Json& level, std::string_view name);
// The alert that refuses a name in use: "Folder: " + name + " already exist".
std::string folderExistsMessage(std::string_view name);

// The item's folder after the folder at `oldPath` is renamed to `newPath`: the old path itself
// or anything below it moves ("/Drinks/Soda/Cans" → "/Drinks/Pop/Cans"); a sibling that only
// starts with the same letters ("/Drinks/Sodas") does not. nullopt when the item stays.
std::optional<std::string> renamedFolderPath(std::string_view itemFolder, std::string_view oldPath,
                                             std::string_view newPath);

// Why a folder cannot be deleted (it has sub-folders, or `itemsInFolder` items have exactly its
// path), or nullopt when it is empty.
std::optional<AlertText> folderDeleteRefusal(const Json& folder, std::size_t itemsInFolder);

}  // namespace vendrika
