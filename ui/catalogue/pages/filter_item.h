#pragma once
// app-filter-item: the sort button of item lists. A funnel that opens a small popover, on
// `side`, of the sort keys; the current key carries the arrow of its direction, and choosing
// one calls the store context's updateFilter.
#include "ui/context/store_context.h"
#include "ui/runtime/component.h"

#include <string>

namespace vendrika {

class FilterItem : public runtime::Component {
 public:
  FilterItem(runtime::Session& session, StoreContext& store, std::string side);
  void render(runtime::Html& html) override;

 private:
  StoreContext& store_;
  std::string side_;
  bool open_ = false;
};

}  // namespace vendrika
