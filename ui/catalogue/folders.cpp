/*
 * Adds the folders that item paths name but the tree lacks, and makes paths readable. Each path is
 * split into names, and childNamed goes down one level per name, creating what it does not find.
 * The store is written only when a folder was added.
 */
#include "ui/catalogue/folders.h"

#include "ui/catalogue/item.h"

#include <vector>

namespace vendrika {

namespace {
// The folder names of a path: the pieces between "/", the first (empty) piece dropped.
std::vector<std::string_view> folderNames(std::string_view path) {
  std::vector<std::string_view> names;
  if (path.empty()) return names;
  std::size_t start = path.find('/');
  while (start != std::string_view::npos) {
    const std::size_t end = path.find('/', start + 1);
    names.push_back(path.substr(start + 1, end == std::string_view::npos ? std::string_view::npos : end - start - 1));
    // After the last piece `end` is npos, which ends the loop: "/Drinks/Soda" gives "Drinks", then
    // "Soda".
    start = end;
  }
  return names;
}

// Letter case counts in the match. The result refers into `level`, and a later push_back there may
// move it, so use it before the level grows again. `added` is set but never cleared, so one flag
// serves all paths.
Json& childNamed(Json& level, std::string_view name, bool& added) {
  for (Json& folder : level)
    if (folder.is_object() && text(folder, "name") == name) {
      if (!folder["subFolders"].is_array()) folder["subFolders"] = Json::array();
      return folder;
    }
  level.push_back({{"name", name}, {"subFolders", Json::array()}});
  added = true;
  return level.back();
}
}  // namespace

std::string readableFolderName(std::string_view folderPath) {
  std::string readable;
  readable.reserve(folderPath.size() + 8);
  for (char c : folderPath) {
    if (c == '/') readable += " | ";
    else readable += c;
  }
  return readable;
}

bool addMissingFolders(Json& folders, const Json& items) {
  std::vector<std::string> paths;
  for (const Json& item : asList(items)) paths.push_back(text(item, "folder"));
  return addMissingFolders(folders, paths);
}

bool addMissingFolders(Json& folders, const std::vector<std::string>& paths) {
  if (!folders.is_array()) folders = Json::array();
  bool added = false;
  for (const std::string& path : paths) {
    Json* level = &folders;
    // Later paths see folders added for earlier ones: "/Drinks/Soda" and "/Drinks/Juice" create
    // "Drinks" once.
    for (std::string_view name : folderNames(path)) level = &childNamed(*level, name, added)["subFolders"];
  }
  return added;
}

void checkForMissingFolder(cloud::DocumentStore& store, const std::string& storeId, Json folders,
                           const std::vector<std::string>& paths) {
  // The tree is one list, written whole; cleaning empty fields leaves a list as it is.
  if (!addMissingFolders(folders, paths)) return;
  store.update("stores", storeId, {cloud::FieldChange::set("folders", std::move(folders))});
}

}  // namespace vendrika
