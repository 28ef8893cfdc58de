#pragma once
// A read-only list of records held elsewhere: how the store context hands the pages its live
// lists without copying them. It reads the records where they are held, so it is valid until
// their next change: a page reads the list afresh each time rather than keeping it.
#include "ui/common/record.h"

#include <cstddef>
#include <iterator>
#include <vector>

namespace vendrika {

class RecordList {
 public:
  using Records = std::vector<const Json*>;

  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Json;
    using difference_type = std::ptrdiff_t;
    using pointer = const Json*;
    using reference = const Json&;

    iterator() = default;
    explicit iterator(Records::const_iterator at) : at_(at) {}
    const Json& operator*() const { return **at_; }
    const Json* operator->() const { return *at_; }
    iterator& operator++() {
      ++at_;
      return *this;
    }
    iterator operator++(int) {
      iterator was = *this;
      ++at_;
      return was;
    }
    bool operator==(const iterator&) const = default;

   private:
    Records::const_iterator at_;
  };

  RecordList() = default;  // an empty list
  explicit RecordList(const Records& records) : records_(&records) {}

  std::size_t size() const { return records_ ? records_->size() : 0; }
  bool empty() const { return size() == 0; }
  const Json& operator[](std::size_t i) const { return *(*records_)[i]; }
  iterator begin() const { return records_ ? iterator(records_->begin()) : iterator(); }
  iterator end() const { return records_ ? iterator(records_->end()) : iterator(); }

 private:
  const Records* records_ = nullptr;
};

}  // namespace vendrika
