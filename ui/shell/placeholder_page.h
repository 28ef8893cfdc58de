#pragma once
// A page whose content comes later: only its header bar, so the menu and navigation work
// throughout.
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
