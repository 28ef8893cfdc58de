#pragma once
// The stored pictures of item photos. A sub-item starts as a copy of its main item and so names
// the same files: a file may go only when no other item names it.
#include "ui/common/record.h"
#include "ui/common/record_list.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace vendrika {

// The three stored sizes of an `ItemPhoto`, in the order they are made.
inline constexpr std::array<const char*, 3> kPhotoSizes = {"original", "compressed", "thumbnail"};

// The download addresses a photo names (empty ones left out).
std::vector<std::string> photoFiles(const Json& photo);

// Whether an item other than the one with id `exceptItemId` names the file in one of its photos.
bool fileNamedByOtherItem(const RecordList& items, std::string_view url, std::string_view exceptItemId);

}  // namespace vendrika
