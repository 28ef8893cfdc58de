#include "ui/kit/load_more.h"

#include "ui/runtime/component.h"
#include "ui/runtime/session.h"

#include <string>
#include <utility>

namespace vendrika::kit {

namespace {
constexpr std::int64_t kPauseMs = 300;
}  // namespace

void LoadMore::render(runtime::Html& html, std::string_view handler, std::size_t shown, std::size_t total,
                      std::string_view text) {
  if (shown >= total) return;
  // The count shown goes along, so the browser asks once for each length of the list.
  html.el("div", {{"class", "infinite-trigger"}, runtime::on("visible", std::string(handler)),
                  runtime::arg(std::to_string(shown))},
          std::string(text));
}

void LoadMore::reached(std::size_t shown, std::size_t total, std::function<void()> grow) {
  if (pausing_ || shown >= total) return;
  pausing_ = true;
  pause_ = session_.setTimeout(kPauseMs, [this, grow = std::move(grow)] {
    pausing_ = false;
    grow();
  });
}

}  // namespace vendrika::kit
