#pragma once
// One live list of a store (open bills, clients, log, ...): records kept from a listener of
// changes. A changed document is copied into its record alone, and the records keep the order
// of the listener's result, or the order the list asks for.
#include "ui/catalogue/text_map.h"
#include "ui/cloud/document_store.h"
#include "ui/common/record.h"
#include "ui/common/record_list.h"

#include <functional>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace vendrika {

class LiveList {
 public:
  // A record went from `before` to `after` (null: absent); called before `before` is dropped.
  using OnRecord = std::function<void(const Json* before, const Json* after)>;
  // Whether `a` comes before `b`, for a list kept in an order of its own.
  using Before = std::function<bool(const Json& a, const Json& b)>;

  explicit LiveList(Before before = nullptr) : before_(std::move(before)) {}
  LiveList(const LiveList&) = delete;
  LiveList& operator=(const LiveList&) = delete;

  void apply(const cloud::QuerySnapshot& snapshot, const OnRecord& onRecord = nullptr);

  RecordList records() const { return RecordList(order_); }
  // A number that changes whenever the record does and is never given to another record: what a
  // page keeps a record's markup by (see runtime::RowCache). 0 for a record not of this list.
  std::uint64_t revision(const Json& record) const;
  bool delivered() const { return delivered_; }

 private:
  TextMap<std::unique_ptr<Json>> byDocumentId_;
  std::vector<const Json*> order_;
  std::unordered_map<const Json*, std::uint64_t> revisions_;
  Before before_;
  bool delivered_ = false;
};

}  // namespace vendrika
