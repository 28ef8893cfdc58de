#pragma once
// "Print Captain Order": the attendant ticks the bill's lines that go to the kitchen or counter
// and prints them. A line already printed cannot be ticked again, except by a supervisor (a
// reprint). Lines are marked printed (`cOPrinted`) only once the printer reports the ticket
// printed: a cancelled or failed print marks nothing, so nothing is left off the next ticket.
#include "ui/context/store_context.h"
#include "ui/runtime/component.h"

#include <functional>
#include <memory>
#include <vector>

namespace vendrika {

class CaptainOrderDialog : public runtime::Component {
 public:
  struct Host {
    std::function<const Json*()> bill;  // the bill shown in the panel; null when gone
    // The dialog ended (back, dismissed or printed): the host drops it.
    std::function<void()> closed;
    // Prints the ticked lines (copies of the cart lines with `printCO` true) and calls `done`
    // once, with whether the ticket was printed.
    std::function<void(const Json& tickedLines, std::function<void(bool printed)> done)> print;
  };
  CaptainOrderDialog(runtime::Session& session, StoreContext& store, Host host);
  ~CaptainOrderDialog() override { *alive_ = false; }
  void render(runtime::Html& html) override;

  // ---- operations ----
  void tickLine(std::size_t index, bool ticked);
  // " Print ": asks first, as a line goes to the kitchen only once; then hands the ticked
  // lines to the printer; printed, they are marked and the dialog closes. Without a ticked line
  // it only says so.
  void printCO();
  void close();

 private:
  // Whether the viewer may tick the line: one not yet printed, or any for a supervisor.
  bool mayTick(const Json& line) const;
  // The ticks follow the bill as it changes on other devices: a line keeps its tick while it
  // is unchanged, wherever it moved to.
  void followCart(const Json& cart);
  Json tickedLines() const;
  // The ticked lines to the printer, once the attendant said okay.
  void printTicked();

  StoreContext& store_;
  Host host_;
  Json cart_ = Json::array();  // the lines the ticks are on
  std::vector<bool> ticks_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vendrika
