#pragma once
// "Combine Bills ": the attendant ticks open bills (the shown one ticked to start with), sees the
// combined bill they would make, and confirms. The combining rules, refusals and the one atomic
// write are bill_merging's; this dialog only chooses, shows and reports.
#include "ui/context/store_context.h"
#include "ui/runtime/component.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace vendrika {

class CombineDialog : public runtime::Component {
 public:
  struct Host {
    std::function<const Json*()> bill;  // the bill shown in the panel; null when gone
    // The combined bill was saved: the host shows it (it reaches the open bills by the live list).
    std::function<void(const std::string& invoiceNumber)> openCombined;
    // The dialog ended (cancelled, dismissed or saved): the host drops it.
    std::function<void()> closed;
  };
  CombineDialog(runtime::Session& session, StoreContext& store, Host host);
  void render(runtime::Html& html) override;

  // ---- operations ----
  void tickBill(const std::string& billId, bool ticked);
  // " Combine ": the preview of the ticked bills, or the refusal as an alert.
  void genCombinedBills();
  // " Confirm ": saves the combined bill, then opens it and closes the dialog at once (the write
  // is done when the call returns, so there is nothing to wait for).
  void saveCombinedBills();
  void close();

  // The preview's combined bill; null while choosing.
  const Json& newBill() const { return newBill_; }

 private:
  bool mayCombine(const Json& bill) const;
  // The open bills the viewer may combine, ticked ones only when `tickedOnly`, in list order.
  std::vector<Json> openBillsShown(bool tickedOnly) const;

  void renderChoosing(runtime::Html& html);
  void renderPreview(runtime::Html& html);

  StoreContext& store_;
  Host host_;
  std::set<std::string> ticked_;     // ids of the ticked bills
  std::vector<Json> combinedBills_;  // the ticked bills as previewed, with their ids
  Json newBill_;
};

}  // namespace vendrika
