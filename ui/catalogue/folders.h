#pragma once
// The store's folder tree (`folders` of the store document: `Folder` records of `name` and
// `subFolders`) and the folder paths of items ("/Drinks/Soda"; empty text is the root).
#include "ui/cloud/document_store.h"
#include "ui/common/record.h"

#include <string>
#include <string_view>
#include <vector>

namespace vendrika {

// "/Drinks/Soda" reads " | Drinks | Soda".
std::string readableFolderName(std::string_view folderPath);

// Adds to the tree every folder that an item's path names but the tree lacks, matching names
// exactly (letter case counts); returns whether anything was added. A null tree becomes a list.
bool addMissingFolders(Json& folders, const Json& items);
// The same for folder paths, walked in the order given.
bool addMissingFolders(Json& folders, const std::vector<std::string>& paths);

// Repairs the operating store's tree from the folder paths of the loaded items and, when a
// folder was added, writes the whole tree once to `stores/{storeId}`.
void checkForMissingFolder(cloud::DocumentStore& store, const std::string& storeId, Json folders,
                           const std::vector<std::string>& paths);

}  // namespace vendrika
