#include "ui/catalogue/item_order.h"

#include "ui/common/sorting.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace vendrika {

namespace {
std::string_view idOf(const Json& item) {
  const Json& id = field(item, "id");
  return id.is_string() ? std::string_view(id.get_ref<const std::string&>()) : std::string_view();
}
}  // namespace

bool ItemOrder::before(const Json& a, const Json& b) const {
  const int c = util::compareMarkKeys(util::markKey(a, key_), util::markKey(b, key_));
  if (c != 0) return descending_ ? c > 0 : c < 0;
  return idOf(a) < idOf(b);
}

void ItemOrder::assign(std::vector<const Json*> items) {
  // Each item's value and id are read once, not once per comparison. Stable sorting stays
  // within the list even for values that do not compare consistently (lists, mixed texts and
  // numbers).
  struct Keyed {
    Json value;
    std::string_view id;
    const Json* item;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(items.size());
  for (const Json* item : items) keyed.push_back({util::markKey(*item, key_), idOf(*item), item});
  std::stable_sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
    const int c = util::compareMarkKeys(a.value, b.value);
    if (c != 0) return descending_ ? c > 0 : c < 0;
    return a.id < b.id;
  });
  items_.clear();
  items_.reserve(keyed.size());
  for (const Keyed& entry : keyed) items_.push_back(entry.item);
}

void ItemOrder::insert(const Json* item) {
  auto at = std::lower_bound(items_.begin(), items_.end(), item,
                             [&](const Json* a, const Json* b) { return before(*a, *b); });
  items_.insert(at, item);
}

void ItemOrder::erase(const Json* item) {
  // Found by address: the item's old value is gone, and a pointer scan is a few microseconds.
  auto at = std::find(items_.begin(), items_.end(), item);
  if (at != items_.end()) items_.erase(at);
}

void ItemOrder::reposition(const Json* item) {
  erase(item);
  insert(item);
}

}  // namespace vendrika
