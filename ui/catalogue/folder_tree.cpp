/*
 * Finds a place in the nested folder list from a path of positions, and holds the rules for
 * naming, moving and deleting folders. walkFolders only reads the tree while levelToEdit may
 * change it; both stop at the first position that does not exist, so an outdated path ends at the
 * last level it could reach.
 */
#include "ui/catalogue/folder_tree.h"

#include "ui/catalogue/item.h"
#include "ui/common/plain_text.h"

namespace vendrika {

namespace {
// Lives as long as the program, so OpenFolder::level can point to it when there is no list to
// show.
const Json kNoFolders = Json::array();

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
}  // namespace

OpenFolder walkFolders(const Json& folders, const std::vector<int>& positions) {
  OpenFolder open;
  open.level = folders.is_array() ? &folders : &kNoFolders;
  for (int position : positions) {
    if (position < 0 || static_cast<std::size_t>(position) >= open.level->size()) break;
    const Json& folder = (*open.level)[static_cast<std::size_t>(position)];
    open.folderName += "/" + text(folder, "name");
    open.positions.push_back(position);
    const Json& sub = field(folder, "subFolders");
    open.level = sub.is_array() ? &sub : &kNoFolders;
  }
  return open;
}

Json& levelToEdit(Json& folders, const std::vector<int>& positions) {
  if (!folders.is_array()) folders = Json::array();
  Json* level = &folders;
  for (int position : positions) {
    if (position < 0 || static_cast<std::size_t>(position) >= level->size()) break;
    Json& folder = (*level)[static_cast<std::size_t>(position)];
    // Only an object can hold `subFolders`, so the walk ends at the level that contains this
    // entry.
    if (!folder.is_object()) break;
    if (!folder["subFolders"].is_array()) folder["subFolders"] = Json::array();
    level = &folder["subFolders"];
  }
  return *level;
}

std::string cleanFolderName(std::string_view typed) {
  while (!typed.empty() && isBlank(typed.front())) typed.remove_prefix(1);
  while (!typed.empty() && isBlank(typed.back())) typed.remove_suffix(1);
  std::string name(typed);
  for (char& c : name)
    if (c == '/') c = '-';
  return name;
}

bool hasFolderNamed(const Json& level, std::string_view name) {
  const std::string wanted = util::lowerCase(name);
  for (const Json& folder : asList(level))
    if (util::lowerCase(text(folder, "name")) == wanted) return true;
  return false;
}

std::string folderExistsMessage(std::string_view name) { return "Folder: " + std::string(name) + " already exist"; }

std::optional<std::string> renamedFolderPath(std::string_view itemFolder, std::string_view oldPath,
                                             std::string_view newPath) {
  if (itemFolder.substr(0, oldPath.size()) != oldPath) return std::nullopt;
  const std::string_view rest = itemFolder.substr(oldPath.size());
  // The match must end at a whole name. With oldPath "/Drinks/Soda", "/Drinks/Soda/Cans" leaves
  // "/Cans" and moves, while "/Drinks/Sodas" leaves "s" and stays.
  if (!rest.empty() && rest.front() != '/') return std::nullopt;
  return std::string(newPath) + std::string(rest);
}

std::optional<AlertText> folderDeleteRefusal(const Json& folder, std::size_t itemsInFolder) {
  const std::string header = "You can only delete an empty folder \xF0\x9F\x98\x94";
  const std::size_t subFolders = asList(field(folder, "subFolders")).size();
  // Sub-folders are looked at first, so a folder that holds both is refused for its sub-folders
  // alone.
  if (subFolders > 0)
    return AlertText{header, "", std::string("The Folder contains") + (subFolders == 1 ? " a" : "") + " subfolder" +
                                     (subFolders > 1 ? "s" : ""), {"ok"}};
  if (itemsInFolder > 0)
    return AlertText{header, "", std::string("The Folder contains") + (itemsInFolder == 1 ? " an" : "") + " item" +
                                     (itemsInFolder > 1 ? "s" : ""), {"ok"}};
  return std::nullopt;
}

}  // namespace vendrika
