#pragma once
// How catalogue data is drawn wherever it is shown (items page, sale page): the item tile, the
// item row and the column header of item lists, the folder tile and the cached picture. These
// write markup only; the page that draws them owns the handlers their taps name.
#include "ui/common/record.h"
#include "ui/runtime/html.h"

#include <string_view>

namespace vendrika {

// A picture from the store's files, drawn lazily over an animated placeholder; the browser's
// HTTP cache of /files/ keeps it on the device. Only our own file addresses and data addresses
// of images are drawn; anything else leaves the placeholder.
void cachedImage(runtime::Html& html, std::string_view src, bool cover);

// The cover photo's image of `size` ("compressed" or "thumbnail"), or empty text.
std::string coverPhoto(const Json& item, std::string_view size);

// "tots - Whisky" for a sub-item, the name otherwise.
std::string displayName(const Json& item);

// app-item-thumbnail: picture (or a dark panel with the description), stock badge, title and
// price. `onTap` names the page's handler, sent with the item's id.
void itemThumbnail(runtime::Html& html, const Json& item, std::string_view onTap);

// app-item-list: one row of an item list; the colour alternates with `itemIndex`.
void itemListRow(runtime::Html& html, const Json& item, std::size_t itemIndex, std::string_view onTap);

// app-item-list-title: the column headings; tapping one sends `onSort` with its sort key. The
// heading of the current key carries the arrow of the current direction.
void itemListTitle(runtime::Html& html, std::string_view key, bool desc, std::string_view onSort);

// The arrow of a sort heading: up for descending, down for ascending; nothing for other keys.
void sortArrow(runtime::Html& html, std::string_view headingKey, std::string_view key, bool desc);

// app-folder: a folder drawing with its name.
void folderTile(runtime::Html& html, std::string_view name);

}  // namespace vendrika
