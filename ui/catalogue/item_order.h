#pragma once
// The loaded items in one sort order, as sortArrayMarks sorts the item list (by the value of a
// field, descending or not; items of equal value in the order of their ids, the order the list
// is read in). It is kept in order as items come, change and go, so one change costs a search
// and a move in the list, never a sort of it.
#include "ui/common/record.h"
#include "ui/common/record_list.h"

#include <string>
#include <vector>

namespace vendrika {

class ItemOrder {
 public:
  ItemOrder(std::string key, bool descending) : key_(std::move(key)), descending_(descending) {}

  const std::string& key() const { return key_; }
  bool descending() const { return descending_; }
  RecordList records() const { return RecordList(items_); }

  // Sorts these items afresh (the first delivery, or many changes at once).
  void assign(std::vector<const Json*> items);
  void insert(const Json* item);
  void erase(const Json* item);
  // The item changed in place and its value of the sort field may have changed.
  void reposition(const Json* item);

 private:
  bool before(const Json& a, const Json& b) const;

  std::string key_;
  bool descending_;
  std::vector<const Json*> items_;
};

}  // namespace vendrika
