#pragma once
// "Split Bills ": moves part of a bill onto a new bill, or splits a combined bill back into the
// bills it was made of. A plain bill is split by quantity: each line shows how much of it moves
// (a tick box for a line of one unit or less, a quantity with steppers otherwise; fractions are
// allowed), so a line is never cut into units that change the bill's total. The rules, refusals
// and the one atomic write are bill_merging's; this dialog only chooses, shows and reports.
#include "ui/context/store_context.h"
#include "ui/runtime/component.h"

#include <functional>
#include <string>
#include <vector>

namespace vendrika {

class SplitDialog : public runtime::Component {
 public:
  struct Host {
    std::function<const Json*()> bill;  // the bill shown in the panel; null when gone
    std::function<void()> billClosed;   // the split is stored: the panel closes the bill
    // The dialog ended (cancelled, dismissed, refused at opening or split): the host drops it.
    std::function<void()> closed;
  };
  // Opening checks the bill (`genSplitBIll`): a bill that cannot be split shows why and the
  // dialog closes itself right after (refused() tells at once). A combined bill opens at the
  // preview of the bills it will be split back into.
  SplitDialog(runtime::Session& session, StoreContext& store, Host host);
  void render(runtime::Html& html) override;

  bool refused() const { return refused_; }

  // ---- operations ----
  // How much of cart line `index` moves to the new bill (not checked here: " split " refuses
  // what cannot move).
  void setMove(std::size_t index, double quantity);
  // " split ": the preview of the two bills, or the refusal as an alert.
  void splitBills();
  // " Confirm ": stores the split, then closes the dialog and the bill at once (the write is
  // done when the call returns, so there is nothing to wait for).
  void confirmSplit();
  void close();

  const std::vector<double>& moves() const { return moves_; }
  // The bills the split will store; empty while choosing.
  const std::vector<Json>& splittedBills() const { return splittedBills_; }

 private:
  void renderChoosing(runtime::Html& html);
  void renderPreview(runtime::Html& html);
  void renderMoveControl(runtime::Html& html, std::size_t index, const Json& line);

  StoreContext& store_;
  Host host_;
  // The bill as the dialog opened on it: the quantities are chosen on these lines, and the
  // split refuses to store them when the stored lines changed meanwhile.
  Json bill_;
  std::vector<double> moves_;  // per cart line of bill_
  std::vector<Json> splittedBills_;
  bool refused_ = false;
  runtime::Timer closing_;
};

}  // namespace vendrika
