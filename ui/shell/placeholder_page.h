#pragma once
// A page that shows only its header bar, so the menu and navigation work on every route.
#include "ui/context/store_context.h"
#include "ui/runtime/component.h"

#include <string>

namespace vendrika::shell {

class PlaceholderPage : public runtime::Component {
 public:
  PlaceholderPage(runtime::Session& session, StoreContext& store, std::string title);
  void render(runtime::Html& html) override;

 private:
  StoreContext& store_;
  std::string title_;
};

}  // namespace vendrika::shell
