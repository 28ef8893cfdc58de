#pragma once
// Outline icons drawn as inline SVG in the text colour, so they follow whatever colour their
// element has (a danger header, a highlighted menu entry).
#include "ui/runtime/html.h"

#include <string_view>

namespace vendrika::kit {

enum class Icon {
  menu,
  cash,
  pricetags,
  happy,
  book,
  cog,
  notificationsCircle,
  analytics,
  expand,
  contract,
  storefront,
  cube,
  person,
  swap,
  lockClosed,
  logOut,
  folder,
  folderOpen,
  arrowBack,
  arrowUp,
  arrowDown,
  funnel,
  search,
  close,
  ellipsis,
  grid,
  list,
  add,
  cloudUpload,
  download,
  barcode,
  star,
  camera,
  trash,
  checkmark,
  create,
  chevronForward,
  location,
  school,
  phonePortrait,
  people,
  print,
  image,
  warning,
  calendar,
};

// <svg class="icon {cssClass}">; the size comes from the style sheet (1em unless the class says).
void icon(runtime::Html& html, Icon which, std::string_view cssClass = "");

}  // namespace vendrika::kit
