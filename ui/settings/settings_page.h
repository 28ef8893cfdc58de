#pragma once
// app-settings: the list of the store's administration pages, each shown only to whoever may
// use it.
#include "ui/context/store_context.h"
#include "ui/runtime/component.h"

namespace vendrika {

class SettingsPage : public runtime::Component {
 public:
  SettingsPage(runtime::Session& session, StoreContext& store);
  void render(runtime::Html& html) override;

 private:
  StoreContext& store_;
};

}  // namespace vendrika
