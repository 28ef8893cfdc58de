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
  for (const SortKey& key : keys_) {
    const int c = util::compareMarkKeys(util::markKey(a, key.field), util::markKey(b, key.field));
    if (c != 0) return key.descending ? c > 0 : c < 0;
  }
  return idOf(a) < idOf(b);
}

void ItemOrder::assign(std::vector<const Json*> items) {
  // Each item's value and id are read once, not once per comparison. Stable sorting stays
  // within the list even for values that do not compare consistently (lists, mixed texts and
  // numbers).
  struct Keyed {
    std::vector<Json> values;  // by sort key
    std::string_view id;
    const Json* item;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(items.size());
  for (const Json* item : items) {
    Keyed entry{{}, idOf(*item), item};
    entry.values.reserve(keys_.size());
    for (const SortKey& key : keys_) entry.values.push_back(util::markKey(*item, key.field));
    keyed.push_back(std::move(entry));
  }
  std::stable_sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
    for (std::size_t k = 0; k < keys_.size(); ++k) {
      const int c = util::compareMarkKeys(a.values[k], b.values[k]);
      if (c != 0) return keys_[k].descending ? c > 0 : c < 0;
    }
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
