/*
 * Collects the file addresses a photo names and searches a list of items for another one naming
 * the same address.
 */
#include "ui/catalogue/item_photos.h"

#include "ui/catalogue/item.h"

namespace vendrika {

std::vector<std::string> photoFiles(const Json& photo) {
  std::vector<std::string> files;
  for (const char* size : kPhotoSizes)
    if (std::string url = text(photo, size); !url.empty()) files.push_back(std::move(url));
  return files;
}

bool fileNamedByOtherItem(const RecordList& items, std::string_view url, std::string_view exceptItemId) {
  for (const Json& item : items) {
    // With an empty exceptItemId no item is passed over, so even an item without an id is
    // searched.
    if (!exceptItemId.empty() && itemId(item) == exceptItemId) continue;
    for (const Json& photo : listField(item, "photos"))
      for (const char* size : kPhotoSizes)
        if (text(photo, size) == url) return true;
  }
  return false;
}

}  // namespace vendrika
