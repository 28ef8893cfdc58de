#pragma once
// The store's folder tree (`folders` of the store document: `Folder` records of `name` and
// `subFolders`) and the folder paths of items ("/Drinks/Soda"; empty text is the root).
#include "ui/cloud/document_store.h"
#include "ui/common/record.h"

#include <string>
#include <string_view>

namespace vendrika {

// "/Drinks/Soda" reads " | Drinks | Soda".
std::string readableFolderName(std::string_view folderPath);

// Adds to the tree every folder that an item's path names but the tree lacks, matching names
// exactly (letter case counts); returns whether anything was added. A null tree becomes a list.
bool addMissingFolders(Json& folders, const Json& items);

// Repairs the operating store's tree from the loaded items and, when a folder was added,
// writes the whole tree once to `stores/{storeId}`.
void checkForMissingFolder(cloud::DocumentStore& store, const std::string& storeId, Json folders, const Json& items);

}  // namespace vendrika
