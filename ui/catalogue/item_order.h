#pragma once
// The loaded items in one sort order, as sortArrayMarks sorts the item list by the value of a
// field, descending or not. Items of equal value keep the order the list had before (the
// earlier sort keys, in turn), then the order of their ids, the order the list is read in. It
// is kept in order as items come, change and go, so one change costs a search and a move in the
// list, never a sort of it.
#include "ui/common/record.h"
#include "ui/common/record_list.h"

#include <string>
#include <vector>

namespace vendrika {

// One field the items are sorted by, and its direction.
struct SortKey {
  std::string field;
  bool descending = false;
  auto operator<=>(const SortKey&) const = default;
};

class ItemOrder {
 public:
  // `keys` holds the field sorted by first, then those that order items equal by it.
  explicit ItemOrder(std::vector<SortKey> keys) : keys_(std::move(keys)) {}

  const std::vector<SortKey>& keys() const { return keys_; }
  const std::string& key() const { return keys_.front().field; }
  bool descending() const { return keys_.front().descending; }
  RecordList records() const { return RecordList(items_); }

  // Sorts these items afresh (the first delivery, or many changes at once).
  void assign(std::vector<const Json*> items);
  void insert(const Json* item);
  void erase(const Json* item);
  // The item changed in place and its value of the sort field may have changed.
  void reposition(const Json* item);

 private:
  bool before(const Json& a, const Json& b) const;

  std::vector<SortKey> keys_;
  std::vector<const Json*> items_;
};

}  // namespace vendrika
