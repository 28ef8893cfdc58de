#pragma once
// The texts of an alert that a rule asks a page to show; the page only presents it.
#include <string>
#include <utility>
#include <vector>

namespace vendrika {

struct AlertText {
  std::string header;
  std::string subHeader;
  std::string message;
  std::vector<std::string> buttons;

  bool operator==(const AlertText&) const = default;
};

// An alert of one message and the button "okay".
inline AlertText messageAlert(std::string message) { return {"", "", std::move(message), {"okay"}}; }

}  // namespace vendrika
