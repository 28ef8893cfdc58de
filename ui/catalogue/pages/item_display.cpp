/*
 * Draws items, item lists and folders as markup from the item's JSON alone and keeps no state
 * between calls. Each public function writes into the Html it is given; the helpers in the unnamed
 * namespace settle the choices the tile and the row share: button or plain box, fixed or varying
 * price, which picture addresses may be drawn. Pictures go through coverPhoto and then
 * cachedImage, and an item without a cover gets another layout. A tap or a sort is only named
 * here, with its handler and argument; the page drawing the markup has to handle it.
 */
#include "ui/catalogue/pages/item_display.h"

#include "ui/catalogue/item.h"
#include "ui/common/number_format.h"
#include "ui/kit/icons.h"

namespace vendrika {

using runtime::Html;

namespace {

// A tile or row: a button that sends `onTap` with the item's id, or a plain box without one.
runtime::Attrs tappable(const char* cssClass, const Json& item, std::string_view onTap) {
  // An empty onTap gives no type, handler or argument, so the caller must pick the tag by the same
  // test: "div" when onTap is empty, "button" otherwise.
  if (onTap.empty()) return {{"class", cssClass}};
  return {{"class", cssClass}, {"type", "button"}, runtime::on("click", onTap), runtime::arg(itemId(item))};
}

std::string money(const Json& item, std::string_view name) { return util::formatNumberWithCommas(num(item, name)); }

// Only a stored boolean true counts as varying. A missing field or the text "true" leaves the item
// with its single markedPrice.
bool priceVaries(const Json& item) { return field(item, "priceVary") == Json(true); }

// The stock badge: a tracked item's stock in its colour; an untracked one's type.
void stockBadge(Html& html, const Json& item) {
  // Only a tracked item has a count and a colour of its own. Of the others, an individual item
  // reads "Only 1" and the rest show their type, such as "service".
  if (tracksStock(item)) {
    html.el("span", {{"class", "badge color-" + text(item, "stockColor")}}, util::formatNumberWithCommas(num(item, "currentStock")));
  } else {
    html.el("span", {{"class", "badge color-success"}}, isIndividualItem(item) ? std::string("Only 1") : text(item, "type"));
  }
}

// " from: Ksh <b>From</b>" or " Ksh Price".
void shortPrice(Html& html, const Json& item) {
  if (priceVaries(item)) {
    html.text(" from: Ksh ");
    html.el("b", {}, money(item, "markedPriceFrom"));
  } else {
    html.text(" Ksh " + money(item, "markedPrice"));
  }
}

// Compares the first 7 or 11 characters, the lengths of the two prefixes, with case counting. A
// shorter or empty src is simply unequal, as substr stops at the end of the text.
bool isSafeImageAddress(std::string_view src) {
  return src.substr(0, 7) == "/files/" || src.substr(0, 11) == "data:image/";
}

}  // namespace

void cachedImage(Html& html, std::string_view src, bool cover) {
  // The span is written even when the address is refused, so the picture keeps its place in the
  // layout.
  html.el("span", {{"class", cover ? "cached-image cover" : "cached-image"}}, [&] {
    if (isSafeImageAddress(src))
      html.el("img", {{"src", std::string(src)}, {"loading", "lazy"}, {"decoding", "async"}, {"alt", ""}});
  });
}

std::string coverPhoto(const Json& item, std::string_view size) {
  // The first photo is the cover, which is why the item editor puts a new photo at the front. The
  // callers here test for empty text to choose their layout without a picture.
  const Json& photos = listField(item, "photos");
  return photos.empty() ? std::string() : text(photos[0], size);
}

std::string displayName(const Json& item) {
  // Both conditions are needed: a sub-item whose unit is empty shows its plain name rather than
  // one starting with " - ".
  const std::string unit = text(item, "splitIntoType");
  return field(item, "subItem") == Json(true) && !unit.empty() ? unit + " - " + text(item, "name") : text(item, "name");
}

void itemThumbnail(Html& html, const Json& item, std::string_view onTap) {
  html.el(onTap.empty() ? "div" : "button", tappable("item-thumbnail", item, onTap), [&] {
    const std::string cover = coverPhoto(item, "compressed");
    html.el("span", {{"class", "item-picture"}}, [&] {
      if (!cover.empty()) cachedImage(html, cover, true);
      html.el("span", {{"class", "item-badge"}}, [&] { stockBadge(html, item); });
    });
    // Without a cover there is room for the whole price range and the description. With one, the
    // caption over the picture has only the name and the short price, where a varying price shows
    // just its lower end.
    if (cover.empty()) {
      html.el("span", {{"class", "item-panel"}}, [&] {
        html.el("span", {{"class", "item-title color-corvane-gold"}}, displayName(item));
        html.el("span", {{"class", "item-price"}}, [&] {
          if (priceVaries(item))
            html.text(" from: Ksh " + money(item, "markedPriceFrom") + " to: Ksh " + money(item, "markedPriceTo"));
          else
            html.text(" Ksh " + money(item, "markedPrice"));
        });
        html.el("span", {{"class", "item-description"}}, text(item, "description"));
      });
    } else {
      html.el("span", {{"class", "item-caption"}}, [&] {
        html.el("span", {{"class", "item-title color-corvane-gold"}}, displayName(item));
        html.el("span", {{"class", "item-price"}}, [&] { shortPrice(html, item); });
      });
    }
  });
}

void itemListRow(Html& html, const Json& item, std::size_t itemIndex, std::string_view onTap) {
  // Row 0 is light and row 1 grey. The heading row is grey too, so the first item stands out from
  // it.
  const char* colour = itemIndex % 2 == 0 ? "item-row color-corvane-light" : "item-row color-corvane-grey";
  html.el(onTap.empty() ? "div" : "button", tappable(colour, item, onTap), [&] {
    const std::string thumbnail = coverPhoto(item, "thumbnail");
    html.el("span", {{"class", "item-row-picture"}}, [&] {
      if (thumbnail.empty()) kit::icon(html, kit::Icon::pricetags);
      else cachedImage(html, thumbnail, true);
    });
    html.el("span", {{"class", "item-row-name"}}, displayName(item));
    // An untracked item has no stock to count, so its chip shows a dash in the neutral "medium"
    // colour; its sales are shown all the same.
    const std::string stock = tracksStock(item) ? util::formatNumberWithCommas(num(item, "currentStock")) : " - ";
    const std::string stockColour = "color-" + (tracksStock(item) ? text(item, "stockColor") : std::string("medium"));
    const std::string sold = util::formatNumberWithCommas(num(item, "totalSold"));
    html.el("span", {{"class", "item-row-figures"}}, [&] {
      html.el("span", {{"class", "chip color-success"}}, sold);
      html.el("span", {{"class", "chip " + stockColour}}, stock);
    });
    // No "Ksh" here, unlike the tile: the column heading already reads KSH.
    html.el("span", {{"class", "item-row-price"}}, priceVaries(item) ? " from: " + money(item, "markedPriceFrom")
                                                                     : money(item, "markedPrice"));
  });
}

void sortArrow(Html& html, std::string_view headingKey, std::string_view key, bool desc) {
  if (headingKey == key) kit::icon(html, desc ? kit::Icon::arrowUp : kit::Icon::arrowDown, "sort-arrow");
}

void itemListTitle(Html& html, std::string_view key, bool desc, std::string_view onSort) {
  // Every heading passes its own sort key both as the argument sent on a tap and to sortArrow, so
  // the arrow appears on the heading whose key is the current one.
  auto heading = [&](std::string_view sortKey, std::string_view label, const char* cssClass) {
    html.el("button", {{"class", cssClass}, {"type", "button"}, runtime::on("click", onSort), runtime::arg(sortKey)}, [&] {
      html.text(label);
      sortArrow(html, sortKey, key, desc);
    });
  };
  html.el("div", {{"class", "item-row item-list-title color-corvane-grey"}}, [&] {
    // An empty cell in place of the picture, so that the headings have the same columns as the
    // rows written by itemListRow.
    html.el("span", {{"class", "item-row-picture"}});
    heading("name", "ITEM", "item-row-name sort-heading");
    html.el("span", {{"class", "item-row-figures"}}, [&] {
      heading("totalSold", "sales", "chip color-success sort-heading");
      heading("currentStock", "Stock", "chip color-primary sort-heading");
    });
    heading("markedPrice", "KSH", "item-row-price sort-heading");
  });
}

void folderTile(Html& html, std::string_view name) {
  html.el("span", {{"class", "folder-tile"}}, [&] {
    // The drawing is hidden from screen readers, as the name below it says what the tile is.
    html.el("svg", {{"class", "folder-drawing"}, {"viewBox", "0 0 67 48"}, {"aria-hidden", "true"}}, [&] {
      html.el("path", {{"d", "M2 6a4 4 0 0 1 4-4h18l6 6h31a4 4 0 0 1 4 4v30a4 4 0 0 1-4 4H6a4 4 0 0 1-4-4z"}});
    });
    html.el("span", {{"class", "folder-name"}}, name);
  });
}

}  // namespace vendrika
