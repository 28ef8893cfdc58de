/*
 * Lets the attendant join open bills in two steps. Ticks gather bill ids in `ticked_`;
 * genCombinedBills turns them into a preview, and from then on render draws the preview because
 * `newBill_` is no longer null. saveCombinedBills writes the bills kept in `combinedBills_`, so
 * what is confirmed is what was previewed, even if the open list has changed since. Both ways out
 * go through close(), after which the dialog's own members must not be used.
 */
#include "ui/sales/pages/combine_dialog.h"

#include "ui/catalogue/item.h"
#include "ui/common/bill_lines.h"
#include "ui/kit/alert_text.h"
#include "ui/sales/bill_merging.h"
#include "ui/sales/pages/bill_dialog_parts.h"
#include "ui/sales/pages/mini_bill.h"

#include <exception>

namespace vendrika {

using runtime::Event;
using runtime::Html;

CombineDialog::CombineDialog(runtime::Session& session, StoreContext& store, Host host)
    : Component(session), store_(store), host_(std::move(host)) {
  if (const Json* shown = host_.bill()) ticked_.insert(text(*shown, "id"));
  handle("tickBill", [this](const Event& e) { tickBill(e.arg, e.checked); });
  handle("genCombinedBills", [this](const Event&) { genCombinedBills(); });
  handle("saveCombinedBills", [this](const Event&) { saveCombinedBills(); });
  handle("closeCombineBill", [this](const Event&) { close(); });
}

bool CombineDialog::mayCombine(const Json& bill) const {
  // Others' bills are not shown to a member who may not combine them, as on the sale page.
  return store_.actingContext().handlesBill(bill);
}

std::vector<Json> CombineDialog::openBillsShown(bool tickedOnly) const {
  std::vector<Json> shown;
  for (const Json& bill : store_.openBills()) {
    if (!mayCombine(bill)) continue;
    // Ids stay in `ticked_` when their bill leaves the open list; this filter is what drops them,
    // so only ticked bills that are still open reach the preview.
    if (tickedOnly && !ticked_.count(text(bill, "id"))) continue;
    shown.push_back(bill);
  }
  return shown;
}

void CombineDialog::tickBill(const std::string& billId, bool ticked) {
  if (ticked) ticked_.insert(billId);
  else ticked_.erase(billId);
}

void CombineDialog::genCombinedBills() {
  std::vector<Json> ticked = openBillsShown(true);
  // The `vendrika::` is needed: inside the class the plain name finds this member, which hides the
  // free function.
  CombinePreview preview = vendrika::genCombinedBills(store_.actingContext(), ticked, store_.openBills());
  if (preview.refusal) {
    kit::presentAlertText(store_.corvane, *preview.refusal);
    return;
  }
  // Both members are set only after the refusal check, so a refused choice leaves `newBill_` null
  // and the ticks still on screen to be changed.
  combinedBills_ = std::move(ticked);
  newBill_ = std::move(preview.newBill);
}

void CombineDialog::saveCombinedBills() {
  try {
    CombineResult result = vendrika::saveCombinedBills(store_.documents(), store_.actingContext(), combinedBills_);
    if (result.refusal) {
      kit::presentAlertText(store_.corvane, *result.refusal);
      return;
    }
    // Copies: the host drops this dialog when told it closed.
    auto openCombined = host_.openCombined;
    const std::string invoiceNumber = text(result.bill, "invoiceNumber");
    // Only locals are used from here on. FullBill's two callbacks each close the dialog, and the
    // second one destroys it.
    close();
    if (openCombined) openCombined(invoiceNumber);
  } catch (const std::exception& e) {
    kit::presentAlertText(store_.corvane, {"Error Combining Bills \xF0\x9F\x98\x9E", "", e.what(), {"okay"}});
  }
}

void CombineDialog::close() {
  // A copy: the host destroys this dialog, and with it the member, while the call runs.
  auto closed = host_.closed;
  if (closed) closed();
}

void CombineDialog::render(Html& html) {
  billDialog(html, "combine-dialog", "Combine Bills ", "closeCombineBill", [&] {
    // Nothing sets `newBill_` back to null, so there is no return from the preview to choosing;
    // Cancel there ends the dialog.
    if (newBill_.is_null()) renderChoosing(html);
    else renderPreview(html);
  });
}

void CombineDialog::renderChoosing(Html& html) {
  const ActingContext context = store_.actingContext();
  const BillViewer viewer{context.adminEmail(), context.isSupervisor()};
  html.el("p", {{"class", "bill-dialog-note"}}, "Select Bills to Combine");
  html.el("div", {{"class", "bill-dialog-cards"}}, [&] {
    for (const Json& bill : openBillsShown(false)) {
      const std::string id = text(bill, "id");
      html.keyed(id, [&] {
        html.el("label", {{"class", "bill-dialog-card"}}, [&] {
          runtime::Attrs tick{{"type", "checkbox"}, runtime::on("change", "tickBill"), runtime::arg(id)};
          // The box is drawn from `ticked_`, so a redraw caused by a change in the list keeps the
          // ticks.
          if (ticked_.count(id)) tick.push_back({"checked", ""});
          html.el("input", tick);
          miniBill(html, bill, viewer, "");
        });
      });
    }
  });
  billDialogButtons(html, " Cancel ", "closeCombineBill", " Combine ", "genCombinedBills");
}

void CombineDialog::renderPreview(Html& html) {
  const ActingContext context = store_.actingContext();
  const BillViewer viewer{context.adminEmail(), context.isSupervisor()};
  html.el("p", {{"class", "bill-dialog-note"}}, "Selected Bills");
  html.el("div", {{"class", "bill-dialog-cards"}}, [&] {
    for (const Json& bill : combinedBills_) miniBill(html, bill, viewer, "");
  });
  html.el("p", {{"class", "bill-dialog-note"}}, "New Combined Bill");
  billDialogHead(html, false);
  for (const Json& line : listField(newBill_, "cart")) billDialogLine(html, line, nullptr);
  billDialogTotal(html, util::total(newBill_));
  billDialogButtons(html, " Cancel ", "closeCombineBill", " Confirm ", "saveCombinedBills");
}

}  // namespace vendrika
