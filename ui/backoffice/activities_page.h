#pragma once
// app-activities: the store's activity log, newest first, so an owner can see who deleted,
// moved or adjusted what. Weighty actions (code above 4) stand out in the danger colour.
#include "ui/context/store_context.h"
#include "ui/runtime/component.h"

namespace vendrika {

class ActivitiesPage : public runtime::Component {
 public:
  ActivitiesPage(runtime::Session& session, StoreContext& store);
  void render(runtime::Html& html) override;

 private:
  StoreContext& store_;
};

}  // namespace vendrika
