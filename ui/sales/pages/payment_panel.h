#pragma once
// "Payment Options": the bill panel's payment taking. One fold-out section per way of paying the
// store allows (discount, credit to a client, each payment account, cash, wired M-Pesa
// payments); "Save" records what was entered and settles the bill once it is covered, asking
// whether an excess is change or a tip. What the sections add up to is shown by the bill panel
// through `plan`, the same plan a save records.
#include "ui/context/store_context.h"
#include "ui/runtime/component.h"
#include "ui/sales/settlement.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vendrika {

class PaymentPanel : public runtime::Component {
 public:
  struct Host {
    std::function<const Json*()> bill;  // the stored bill shown; null when gone
    // Payment taking ended (saved, or the bill is gone): the host drops the panel.
    std::function<void()> closed;
  };
  PaymentPanel(runtime::Session& session, StoreContext& store, Host host);
  ~PaymentPanel() override;
  void render(runtime::Html& html) override;

  // What a save of the entered amounts would record on `bill`.
  PaymentPlan plan(const Json& bill) const;

  // ---- operations ----
  // "Save": asks "save Pay" (unless `skipQuestion`), then the excess question when more money
  // than owed was entered, and records the payments.
  void savePayments(bool skipQuestion = false);
  void openClients();
  void selectClient(const Json& client);
  void removeClient();
  void openWiredPayments();
  // Applies a wired payment after "Use this Bill?", then saves without asking "save Pay".
  void payWithWiredPayments(const std::string& wiredPaymentId);

 private:
  ActingContext acting() const;
  // Records the entered payments with the excess the cashier was asked about handed out as they
  // chose; false when refused.
  bool record(std::optional<HandedExcess> handed);
  // Enter in this bound field saves: the cash or a transaction id, shown open on screen.
  bool savesOnEnter(const std::string& binding) const;
  // Asks whether the excess is change or a tip; `onCancel` runs when the cashier cancels.
  void askExcess(double excess, std::function<void()> onCancel);
  void closeDialog(const char* parameter);
  void followAddress(const runtime::Url& url);
  void renderSection(runtime::Html& html, const std::string& key, const std::string& title, double amount,
                     const std::function<void()>& body);
  void renderAmountInput(runtime::Html& html, const std::string& bindName, const std::string& value,
                         const std::string& placeholder, bool saveOnEnter);

  StoreContext& store_;
  Host host_;
  EnteredPayments entered_;
  std::string openSection_;  // the fold-out section shown open
  std::unique_ptr<runtime::Component> dialog_;  // the client or the wired-payments dialog
  std::unique_ptr<runtime::Component> closedDialog_;
  std::string dialogParameter_;
  int routeListener_ = -1;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vendrika
