#pragma once
// A page that shows only its header bar, so the menu and navigation work on every route.
#include "ui/context/firebase_service.h"
#include "ui/runtime/component.h"

#include <string>

namespace vendrika::shell {

class PlaceholderPage : public runtime::Component {
 public:
  PlaceholderPage(runtime::Session& session, FirebaseService& firebase, std::string title);
  void render(runtime::Html& html) override;

 private:
  FirebaseService& firebase_;
  std::string title_;
};

}  // namespace vendrika::shell
