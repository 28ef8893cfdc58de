/*
 * Lets the attendant tick lines of a bill, print them as a captain order and have them marked once
 * printed. Ticks sit in `ticks_`, parallel to `cart_`, a copy of the cart they were made on;
 * followCart brings both up to date before they are drawn, changed or printed. Printing goes from
 * printCO, which asks, to printTicked, which hands the lines to the host, and on to a callback
 * that marks them and closes the dialog. Both later steps may run after the dialog is gone, so
 * they check `alive_` before touching it.
 */
#include "ui/sales/pages/captain_order_dialog.h"

#include "ui/catalogue/item.h"
#include "ui/kit/alert_text.h"
#include "ui/sales/bill_operations.h"
#include "ui/sales/pages/bill_dialog_parts.h"

#include <cmath>
#include <exception>

namespace vendrika {

using runtime::Event;
using runtime::Html;

namespace {
constexpr int kToastMs = 2000;
}  // namespace

CaptainOrderDialog::CaptainOrderDialog(runtime::Session& session, StoreContext& store, Host host)
    : Component(session), store_(store), host_(std::move(host)) {
  if (const Json* bill = host_.bill()) followCart(listField(*bill, "cart"));
  handle("tickLine", [this](const Event& e) {
    const std::optional<double> index = numberFromText(e.arg);
    // The argument arrives as text, so a negative or fractional number is dropped before the cast
    // to an index: 2 passes, -1 and 1.5 do not.
    if (index && *index >= 0 && *index == std::floor(*index)) tickLine(static_cast<std::size_t>(*index), e.checked);
  });
  handle("printCO", [this](const Event&) { printCO(); });
  handle("closeCaptainOrder", [this](const Event&) { close(); });
}

bool CaptainOrderDialog::mayTick(const Json& line) const {
  return !flag(line, "cOPrinted") || store_.actingContext().isSupervisor();
}

// Lines are matched by their whole content, so a line that changed in any field, `cOPrinted`
// included, loses its tick. `taken` lets each old tick be used once: with A, A and only the first
// ticked, a new cart B, A, A ends with just its second line ticked.
void CaptainOrderDialog::followCart(const Json& cart) {
  if (cart == cart_) return;
  std::vector<bool> ticks(cart.size(), false);
  std::vector<bool> taken(cart_.size(), false);
  for (std::size_t i = 0; i < cart.size(); ++i)
    for (std::size_t j = 0; j < cart_.size(); ++j)
      if (ticks_[j] && !taken[j] && cart[i] == cart_[j]) {
        ticks[i] = taken[j] = true;
        break;
      }
  // Both members are replaced together, as other methods index `cart_` and `ticks_` with the same
  // position.
  cart_ = cart;
  ticks_ = std::move(ticks);
}

void CaptainOrderDialog::tickLine(std::size_t index, bool ticked) {
  if (const Json* bill = host_.bill()) followCart(listField(*bill, "cart"));
  // The check box of such a line is drawn disabled, but the rule is enforced here too, since
  // tickLine is also a public operation.
  if (index >= ticks_.size() || !mayTick(cart_[index])) return;
  ticks_[index] = ticked;
}

Json CaptainOrderDialog::tickedLines() const {
  Json lines = Json::array();
  for (std::size_t i = 0; i < ticks_.size(); ++i)
    if (ticks_[i]) {
      // The mark goes on a copy. Set in `cart_` itself, it would make the line differ from the
      // bill's, and followCart would drop the tick.
      Json line = cart_[i];
      line["printCO"] = true;
      lines.push_back(std::move(line));
    }
  return lines;
}

void CaptainOrderDialog::printCO() {
  if (!host_.bill() || !host_.print) return;
  runtime::AlertOptions alert;
  alert.header = "Print Captain Order";
  alert.message = "Captain Order can only be printed once per item";
  alert.buttons.push_back({"cancel", "cancel", nullptr});
  // The alert can outlive the dialog. The weak pointer expires with `alive_`, and then `this` must
  // not be used.
  std::weak_ptr<bool> alive = alive_;
  alert.buttons.push_back({"okay", "", [this, alive](runtime::AlertResponse&) {
                             if (alive.lock()) printTicked();
                             return true;
                           }});
  store_.corvane.presentAlert(std::move(alert));
}

void CaptainOrderDialog::printTicked() {
  // The bill may have changed, or gone, while the question was open.
  const Json* bill = host_.bill();
  if (!bill || !host_.print) return;
  // A line that was changed or printed elsewhere in the meantime loses its tick here and is left
  // off the ticket.
  followCart(listField(*bill, "cart"));
  Json lines = tickedLines();
  if (lines.empty()) {
    store_.corvane.presentToast({"Select the items to print", "", "top", kToastMs, "danger"});
    return;
  }
  // The marking does not depend on the dialog: a ticket printed after it closed is marked too.
  cloud::DocumentStore& documents = store_.documents();
  // The context, the bill and the lines are copied into the callback, so that marking needs no
  // member of a dialog that may be gone by then.
  const ActingContext context = store_.actingContext();
  std::weak_ptr<bool> alive = alive_;
  auto done = [this, alive, &documents, context, billCopy = *bill, lines](bool printed) {
    const bool shown = alive.lock() != nullptr;
    if (!printed) return;
    try {
      // If marking fails the dialog stays open with the error shown, although the ticket is
      // already printed.
      markCOPrinted(documents, context, billCopy, lines);
    } catch (const std::exception& e) {
      if (shown) store_.corvane.presentToast({e.what(), "", "top", 3000, "danger"});
      return;
    }
    if (shown) close();
  };
  host_.print(lines, std::move(done));
}

void CaptainOrderDialog::close() {
  // A copy: the host destroys this dialog, and with it the member, while the call runs.
  auto closed = host_.closed;
  if (closed) closed();
}

void CaptainOrderDialog::render(Html& html) {
  const Json* bill = host_.bill();
  // When the bill is gone the last known lines are still drawn, without the heading.
  if (bill) followCart(listField(*bill, "cart"));
  billDialog(html, "captain-order-dialog", "Print Captain Order", "closeCaptainOrder", [&] {
    html.el("p", {{"class", "bill-dialog-note"}}, "Select Items to print");
    if (bill) billDialogHeading(html, *bill);
    billDialogHead(html, true);
    for (std::size_t i = 0; i < cart_.size(); ++i) {
      const Json& line = cart_[i];
      billDialogLine(
          html, line,
          [&] {
            runtime::Attrs tick{{"type", "checkbox"}, {"aria-label", "print"}, runtime::on("change", "tickLine"),
                                runtime::arg(std::to_string(i))};
            if (ticks_[i]) tick.push_back({"checked", ""});
            if (!mayTick(line)) tick.push_back({"disabled", ""});
            html.el("input", tick);
          },
          flag(line, "cOPrinted") ? "printed" : "");
    }
    billDialogButtons(html, " back ", "closeCaptainOrder", " Print ", "printCO");
  });
}

}  // namespace vendrika
