#pragma once
// The endless scroll at the end of a long list ("Fetching More Items..."). The trigger is shown
// only while the list holds more rows than are shown, and the page grows 300 ms after the end
// came into view, once however often the event comes meanwhile: a short list never asks again
// and again on the event thread every till shares.
#include "ui/runtime/clock.h"
#include "ui/runtime/html.h"

#include <cstddef>
#include <functional>
#include <string_view>

namespace vendrika::runtime {
class Session;
}

namespace vendrika::kit {

class LoadMore {
 public:
  explicit LoadMore(runtime::Session& session) : session_(session) {}

  // The trigger naming the page's `handler`, while `shown` is less than `total`.
  static void render(runtime::Html& html, std::string_view handler, std::size_t shown, std::size_t total,
                     std::string_view text);
  // The end came into view: `grow` runs after the pause, unless a pause runs already or all
  // `total` rows are shown.
  void reached(std::size_t shown, std::size_t total, std::function<void()> grow);

 private:
  runtime::Session& session_;
  runtime::Timer pause_;
  bool pausing_ = false;
};

}  // namespace vendrika::kit
