#pragma once
// Holds the place of a child that shows nothing now (a closed dialog), mounted under the key the
// child takes when it shows: the parent's markup is the same either way, so opening or closing
// the child sends the child alone, not its parent.
#include "ui/runtime/component.h"

namespace vendrika::runtime {

class EmptySlot final : public Component {
 public:
  using Component::Component;
  void render(Html&) override {}
};

}  // namespace vendrika::runtime
