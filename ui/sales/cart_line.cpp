/*
 * Builds the three shapes of an order line as plain records: the working copy, the trimmed copy
 * for the bill and the line typed in by hand. Each returns a new record and leaves the caller's
 * item as it was.
 */
#include "ui/sales/cart_line.h"

#include "ui/catalogue/item_details.h"

namespace vendrika {

Json orderLine(const Json& item) {
  Json line = item;
  line["printCO"] = false;
  line["cOPrinted"] = false;
  return line;
}

Json confirmedLine(Json line) {
  for (const char* name : {"sales", "stocks", "log", "stockIDs", "descriptionHTML"}) line.erase(name);
  removeItemDetails(line);
  if (line.contains("photos")) {
    const Json& photos = line["photos"];
    // The choice between a picture and an empty record yields a copy, so `thumbnail` does not
    // depend on `line["photos"]`, which is replaced below.
    const Json& cover = photos.is_array() && !photos.empty() ? photos.front() : Json();
    const Json& thumbnail = field(cover, "thumbnail");
    line["photos"] = thumbnail.is_string() && !thumbnail.empty() ? Json::array({{{"thumbnail", thumbnail}}}) : Json::array();
  }
  return line;
}

Json adHocLine(std::string name, std::string description, double sellingPrice, const ActingContext& context) {
  // The clock is read once, so the line's id and its `creator` time are the same moment.
  const std::int64_t now = context.now();
  Json line = {{"name", std::move(name)},
               {"description", std::move(description)},
               {"id", std::to_string(now)},
               {"unique", true},
               {"photos", Json::array()},
               {"stocks", Json::array()},
               {"sales", Json::array()},
               {"sellingPrice", number(sellingPrice)},
               {"markedPrice", number(sellingPrice)},
               {"cOPrinted", false},
               {"folder", ""},
               {"storeID", ""},
               {"brand", ""},
               {"barcode", ""},
               {"descriptionHTML", ""},
               {"trackStock", false},
               {"type", ""},
               {"active", false},
               {"priceVary", false},
               {"public", false}};
  // A session without a device leaves the field out instead of storing null.
  if (!context.device.is_null()) line["device"] = context.device;
  line["creator"] = {{"by", context.adminEmail()}, {"time", now}};
  return line;
}

}  // namespace vendrika
