/*
 * Collects discount, credit, account and cash amounts for one bill in entered_ and saves them
 * together. Saving runs from the "save Pay" question through a plan on the stored bill and, when
 * too much was paid, a question about the excess, to record, which does the write. A wired payment
 * is put on the bill first and then joins the same path at the plan. Client and wired payment
 * dialogs share one slot and are mirrored in the address; a closed one is parked until the next
 * render. A successful save ends by telling the host, which destroys the panel.
 */
#include "ui/sales/pages/payment_panel.h"

#include "ui/catalogue/item.h"
#include "ui/common/number_format.h"
#include "ui/kit/alert_text.h"
#include "ui/kit/icons.h"
#include "ui/runtime/console.h"
#include "ui/sales/pages/client_dialog.h"
#include "ui/sales/pages/wired_payments_dialog.h"
#include "ui/sales/bill_operations.h"
#include "ui/sales/wired_payments.h"

#include <cmath>
#include <exception>

namespace vendrika {

using runtime::Event;
using runtime::Html;

namespace {

// Limits both the account copies and the inputs bound in the constructor, so each account shown
// has bindings. An account past the fifth is not offered.
constexpr std::size_t kMaxAccounts = 5;
constexpr const char* kClientsParameter = "isCreditorsModalOpen";
constexpr const char* kWiredParameter = "isWiredPaysModalOpen";

std::string accountBinding(std::size_t index, const char* part) {
  // Index 2 with "amount" gives "account2amount". The section key of the same account is just
  // "account2", which savesOnEnter relies on to pair the two.
  return "account" + std::to_string(index) + part;
}

// The store's payment accounts as working copies with nothing entered yet.
Json accountCopies(const Json& operatingStore) {
  Json copies = Json::array();
  for (const Json& account : listField(operatingStore, "accounts")) {
    if (copies.size() == kMaxAccounts) break;
    Json copy = account;
    // Both fields are overwritten on the copy, so nothing under these names in the store's record
    // counts as entered, and typing does not touch that record.
    copy["amount"] = "";
    copy["transactionID"] = "";
    copies.push_back(std::move(copy));
  }
  return copies;
}

// Negative input counts as 0, so "-50" neither highlights a section nor stops selectClient from
// filling in the credit.
double typedAmount(const std::string& typed) { return std::max(0.0, num(Json(typed))); }

}  // namespace

PaymentPanel::PaymentPanel(runtime::Session& session, StoreContext& store, Host host)
    : Component(session), store_(store), host_(std::move(host)) {
  entered_.accounts = accountCopies(store_.operatingStore);
  // Bound once, to the strings inside entered_. record empties entered_ by assigning to it in
  // place, which leaves these bindings pointing at the right fields.
  bindField("discount", entered_.discount);
  bindField("credit", entered_.credit);
  bindField("cash", entered_.cash);
  for (std::size_t i = 0; i < kMaxAccounts; ++i) {
    for (const char* part : {"amount", "transactionID"})
      bindField(accountBinding(i, part), [this, i, part](const std::string& value) {
        // All five slots are bound even when the store has fewer accounts, so a value for a
        // missing one has to be dropped here.
        if (i < entered_.accounts.size()) entered_.accounts[i][part] = value;
      });
  }
  // One section is open at a time: tapping another switches to it, and tapping the open one closes
  // it.
  handle("toggleSection", [this](const Event& e) { openSection_ = openSection_ == e.arg ? "" : e.arg; });
  // Enter in the cash or a transaction id saves, with the field's value as the key left it
  // (its debounced value may not have come yet).
  handle("saveOnEnter", [this](const Event& e) {
    // The field name comes from the event, so savesOnEnter checks it before anything is dispatched
    // or saved.
    if (e.key != "Enter" || !savesOnEnter(e.arg)) return;
    Event value;
    value.value = e.value;
    // Goes through the same handler as ordinary typing and has to come before the save. If "1500"
    // was typed and only "150" had arrived, the plan would otherwise work with 150.
    dispatch(runtime::bindingHandler(e.arg), value);
    savePayments();
  });
  handle("openClients", [this](const Event&) { openClients(); });
  handle("removeClient", [this](const Event&) { removeClient(); });
  handle("openWiredPayments", [this](const Event&) { openWiredPayments(); });
  std::weak_ptr<bool> alive = alive_;
  routeListener_ = session.router().listen([this, alive](const runtime::Url& url) {
    // The weak pointer expires with the panel, so a route change delivered late does not reach a
    // destroyed object.
    if (alive.lock()) followAddress(url);
  });
}

PaymentPanel::~PaymentPanel() {
  *alive_ = false;
  session().router().unlisten(routeListener_);
}

ActingContext PaymentPanel::acting() const { return store_.actingContext(); }

bool PaymentPanel::savesOnEnter(const std::string& binding) const {
  // Cash needs both the store's permission and its section open. A transaction id counts only
  // while its own section is open: "account1transactionID" needs "account1". Discount, credit and
  // account amounts do not save on Enter.
  if (binding == "cash") return flag(store_.operatingStore, "allowCash") && openSection_ == "cash";
  for (std::size_t i = 0; i < entered_.accounts.size(); ++i)
    if (binding == accountBinding(i, "transactionID")) return openSection_ == "account" + std::to_string(i);
  return false;
}

PaymentPlan PaymentPanel::plan(const Json& bill) const { return planPayments(bill, entered_, acting(), store_.now()); }

// ---- dialogs -------------------------------------------------------------------------------------

void PaymentPanel::followAddress(const runtime::Url& url) {
  // Leaving the address without the dialog's parameter, as the back button does, closes it. After
  // closeDialog there is no dialog left in the slot, so the route change it causes does nothing
  // here.
  if (dialog_ && !dialogParameter_.empty() && !url.query.count(dialogParameter_)) {
    closedDialog_ = std::move(dialog_);
    dialogParameter_.clear();
  }
}

void PaymentPanel::closeDialog(const char* parameter) {
  // Called from the dialog's own callbacks, so the dialog is moved aside and not destroyed while
  // its code is still running.
  closedDialog_ = std::move(dialog_);
  dialogParameter_.clear();
  session().router().setQueryParam(parameter, "");
}

void PaymentPanel::openClients() {
  closedDialog_ = std::move(dialog_);
  dialog_ = std::make_unique<ClientDialog>(session(), store_,
                                           ClientDialog::Host{[this](const Json& client) { selectClient(client); },
                                                              [this] { closeDialog(kClientsParameter); }});
  // Set before the address changes, so that followAddress looks for this dialog's parameter and
  // not the previous one's.
  dialogParameter_ = kClientsParameter;
  session().router().setQueryParam(kClientsParameter, "true");
}

void PaymentPanel::selectClient(const Json& client) {
  // The dialog is only parked by this, so `client` can still be read below even if the dialog owns
  // it.
  closeDialog(kClientsParameter);
  entered_.client = client;
  // The bill carries the client's name, as if typed into "Client Name:".
  if (const Json* bill = host_.bill(); bill && text(*bill, "clientName") != text(client, "name") &&
                                       !text(client, "name").empty()) {
    // A refusal or a failed write is shown, but the client stays selected: the name on the bill
    // and the client of the credit are separate steps.
    try {
      if (const auto refusal = updateBill(store_.documents(), acting(), text(*bill, "id"), BillDetail::clientName,
                                          text(client, "name")))
        kit::presentAlertText(store_.corvane, *refusal);
    } catch (const std::exception& e) {
      store_.corvane.presentToast({e.what(), "", "top", 3000, "danger"});
    }
  }
  // An amount already typed is left as it is, and the open section does not change either.
  if (typedAmount(entered_.credit) > 0) return;
  if (const Json* bill = host_.bill()) {
    // Cleared first so that old text, such as a "0", plays no part in the plan. A negative excess
    // is what is still missing: 1000 owed with 400 in cash gives -600, so the credit becomes
    // "600". With nothing missing it stays empty.
    entered_.credit.clear();
    const double owed = -plan(*bill).excess;
    if (owed > 0) entered_.credit = jsNumber(owed);
  }
  openSection_ = "credit";
}

void PaymentPanel::removeClient() {
  entered_.client = nullptr;
  // The amount has to go with the client: without one the credit section is not drawn, and a
  // leftover figure would still be in entered_ but out of sight.
  entered_.credit.clear();
}

void PaymentPanel::openWiredPayments() {
  const Json* bill = host_.bill();
  if (!bill) return;
  closedDialog_ = std::move(dialog_);
  dialog_ = std::make_unique<WiredPaymentsDialog>(
      session(), store_, text(*bill, "invoiceNumber"),
      WiredPaymentsDialog::Host{[this](const std::string& id) { payWithWiredPayments(id); },
                                [this] { closeDialog(kWiredParameter); }});
  dialogParameter_ = kWiredParameter;
  session().router().setQueryParam(kWiredParameter, "true");
}

// ---- saving ----------------------------------------------------------------------------------------

void PaymentPanel::savePayments(bool skipQuestion) {
  // Shared by both ways in. The bill is looked up when this runs and not when the question is
  // shown, because it may change or go while the alert waits.
  auto proceed = [this] {
    const Json* bill = host_.bill();
    if (!bill) return;
    // The question is asked about the bill as stored now: this device's copy may not yet hold a
    // payment or a settlement another device made a moment ago.
    const cloud::Document stored = store_.documents().get(store_.collection("bills"), text(*bill, "id"));
    // For a bill that is gone or no longer active there is no excess to ask about, so record goes
    // ahead and the save itself gives the answer.
    if (!stored.exists || !flag(stored.data(), "active")) return (void)record(std::nullopt);
    const PaymentPlan planned = planPayments(stored.data(), entered_, acting(), store_.now());
    if (planned.excess > 0) askExcess(planned.excess, nullptr);
    else record(std::nullopt);
  };
  // Skips only the "save Pay" question; an excess is still asked about.
  if (skipQuestion) return proceed();
  runtime::AlertOptions alert;
  alert.header = "save Pay";
  alert.owner = alive_;
  alert.buttons.push_back({"Cancel", "cancel", nullptr});
  alert.buttons.push_back({"Ok", "", [proceed](runtime::AlertResponse&) {
                             proceed();
                             return true;
                           }});
  store_.corvane.presentAlert(std::move(alert));
}

void PaymentPanel::askExcess(double excess, std::function<void()> onCancel) {
  runtime::AlertOptions alert;
  alert.header = "paid excess " + jsNumber(std::abs(excess));
  alert.message = "Kindly select action to continue";
  alert.backdropDismiss = false;
  alert.owner = alive_;
  runtime::AlertInput change = runtime::radioChoice("excess", "give Change", "change");
  change.checked = true;
  alert.inputs.push_back(std::move(change));
  alert.inputs.push_back(runtime::radioChoice("excess", "Tip", "tip"));
  alert.inputs.push_back(runtime::radioChoice("excess", "Cancel", "cancel"));
  // No choice at all counts as change, the preselected entry. Cancel records nothing and leaves
  // the amounts as typed, and a caller that passes no onCancel gets no further step.
  alert.buttons.push_back({"OK", "", [this, onCancel, excess](runtime::AlertResponse& response) {
                             if (response.radio == "change" || response.radio.empty())
                               record(HandedExcess{DebitRole::Change, excess});
                             else if (response.radio == "tip")
                               record(HandedExcess{DebitRole::Tip, excess});
                             else if (onCancel)
                               onCancel();
                             return true;
                           }});
  store_.corvane.presentAlert(std::move(alert));
}

// Returns true only once the payments are saved. A missing bill, a refusal, a new excess question
// or an exception gives false and leaves entered_ untouched, so the cashier can correct it and try
// again.
bool PaymentPanel::record(std::optional<HandedExcess> handed) {
  const Json* bill = host_.bill();
  if (!bill) return false;
  // Copied out before the write, so nothing after it depends on the pointer from host_.bill().
  const std::string billId = text(*bill, "id");
  const std::string invoiceNumber = text(*bill, "invoiceNumber");
  try {
    const SaveOutcome outcome = vendrika::savePayments(store_.documents(), acting(), billId, entered_, handed);
    if (outcome.askExcess) {
      // The bill changed since the question (a line added, a payment taken elsewhere): the
      // cashier is asked again with the figure the save would hand out now.
      askExcess(*outcome.askExcess, nullptr);
      return false;
    }
    if (outcome.refusal) {
      kit::presentAlertText(store_.corvane, *outcome.refusal);
      return false;
    }
    // These names are only logged: the payments are already saved and the panel closes as usual.
    for (const std::string& name : outcome.skipped)
      runtime::consoleLine("settlement", "bill " + invoiceNumber + ": no sale entry for \"" + name +
                                             "\", its item is no longer in the catalogue");
  } catch (const std::exception& e) {
    kit::presentAlertText(store_.corvane, {"save Pay", "", e.what(), {"okay"}});
    return false;
  }
  // Reached only after a successful save. The amounts are emptied before the host is told, so they
  // cannot be entered a second time from this panel.
  entered_ = EnteredPayments{};
  entered_.accounts = accountCopies(store_.operatingStore);
  auto closed = host_.closed;  // the host destroys this panel
  // Has to stay the last use of the panel, as its members may be gone when this returns.
  if (closed) closed();
  return true;
}

void PaymentPanel::payWithWiredPayments(const std::string& wiredPaymentId) {
  const Json* pay = nullptr;
  for (const Json& candidate : store_.wiredPays())
    if (text(candidate, "id") == wiredPaymentId) pay = &candidate;
  // The list is read at the moment of the tap, so a payment that has left it since the dialog was
  // drawn ends here with a message.
  if (!pay) {
    kit::presentMessage(store_.corvane, "The Bill already used");
    return;
  }
  runtime::AlertOptions alert;
  alert.header = "Use this Bill?";
  alert.message = useThisBillMessage(*pay);
  alert.owner = alive_;
  alert.buttons.push_back({"cancel", "cancel", nullptr});
  // Holds the id and not `pay`, because the list it points into can change before okay is tapped.
  // The bill is looked up again for the same reason.
  alert.buttons.push_back({"okay", "", [this, wiredPaymentId](runtime::AlertResponse&) {
                             const Json* bill = host_.bill();
                             if (!bill) return true;
                             const std::string billId = text(*bill, "id");
                             try {
                               // On a refusal or an exception the wired payments dialog stays
                               // open, so another payment can be picked; it closes only after this
                               // one went through.
                               if (const auto refusal = payWithWiredPayment(store_.documents(), acting(), billId, wiredPaymentId)) {
                                 kit::presentAlertText(store_.corvane, *refusal);
                                 return true;
                               }
                             } catch (const std::exception& e) {
                               kit::presentAlertText(store_.corvane, {"Use this Bill?", "", e.what(), {"okay"}});
                               return true;
                             }
                             closeDialog(kWiredParameter);
                             // The payment is on the stored bill now; the panel's copy follows a
                             // moment later, so the excess is worked out from the stored bill.
                             const cloud::Document stored = store_.documents().get(store_.collection("bills"), billId);
                             if (!stored.exists) return true;
                             // Amounts already typed in the panel count as well: 300 typed beside
                             // a wired payment of 800 on a bill of 1000 leaves an excess of 100.
                             // With no excess, record saves at once without the "save Pay"
                             // question.
                             const PaymentPlan planned = planPayments(stored.data(), entered_, acting(), store_.now());
                             // Cancel leaves the payment on the bill, open for the rest.
                             if (planned.excess > 0) askExcess(planned.excess, nullptr);
                             else record(std::nullopt);
                             return true;
                           }});
  store_.corvane.presentAlert(std::move(alert));
}

// ---- render ----------------------------------------------------------------------------------------

void PaymentPanel::renderAmountInput(Html& html, const std::string& bindName, const std::string& value,
                                     const std::string& placeholder, bool saveOnEnter) {
  runtime::Attrs attrs = runtime::binding(bindName, value);
  attrs.push_back({"type", "text"});
  attrs.push_back({"inputmode", "decimal"});
  attrs.push_back({"placeholder", placeholder});
  attrs.push_back({"aria-label", bindName});
  attrs.push_back(runtime::keyFilter("decimal:2"));
  // Only inputs that save on Enter get the keyup handler, with the binding name as argument so
  // that the handler knows which field to update first.
  if (saveOnEnter) {
    attrs.push_back(runtime::on("keyup", "saveOnEnter"));
    attrs.push_back(runtime::arg(bindName));
  }
  html.el("input", attrs);
}

// The body runs only while the section is open. A closed section keeps its amount in entered_, so
// it still counts in the plan, and the colour of its head shows that something is entered there.
void PaymentPanel::renderSection(Html& html, const std::string& key, const std::string& title, double amount,
                                 const std::function<void()>& body) {
  const bool open = openSection_ == key;
  html.el("div", {{"class", amount > 0 ? "payment-section color-primary" : "payment-section"}}, [&] {
    html.el("button", {{"class", "payment-section-head"}, {"type", "button"}, {"aria-expanded", open ? "true" : "false"},
                       runtime::on("click", "toggleSection"), runtime::arg(key)},
            [&] {
              html.text(title);
              kit::icon(html, open ? kit::Icon::arrowUp : kit::Icon::arrowDown);
            });
    if (open) html.el("div", {{"class", "payment-section-body"}}, body);
  });
}

void PaymentPanel::render(Html& html) {
  const Json& storeRecord = store_.operatingStore;
  html.el("div", {{"class", "payment-panel"}}, [&] {
    html.el("h3", {}, "Payment Options");
    if (flag(storeRecord, "allowTotalDiscount"))
      renderSection(html, "discount", "Discount", typedAmount(entered_.discount), [&] {
        renderAmountInput(html, "discount", entered_.discount, "Ksh", false);
      });
    if (flag(storeRecord, "allowCredit")) {
      // Credit needs somebody to owe it, so the amount input appears only once a client is chosen.
      // Tapping the client's name and phone opens the dialog again to pick another.
      if (entered_.client.is_null())
        html.el("button", {{"class", "payment-section payment-credit"}, {"type", "button"}, runtime::on("click", "openClients")},
                "Pay on Credit");
      else
        renderSection(html, "credit", "Credit Amount", typedAmount(entered_.credit), [&] {
          renderAmountInput(html, "credit", entered_.credit, "Ksh", false);
          html.el("button", {{"class", "icon-button"}, {"type", "button"}, {"aria-label", "remove client"},
                             runtime::on("click", "removeClient")},
                  [&] { kit::icon(html, kit::Icon::trash); });
          html.el("button", {{"class", "payment-client"}, {"type", "button"}, runtime::on("click", "openClients")}, [&] {
            html.el("span", {}, "Name: " + text(entered_.client, "name"));
            html.el("span", {}, "Phone:" + text(entered_.client, "phone"));
          });
        });
    }
    for (std::size_t i = 0; i < entered_.accounts.size(); ++i) {
      const Json& account = entered_.accounts[i];
      const double amount = typedAmount(text(account, "amount"));
      std::string title = text(account, "name") + "-" + text(account, "number") + ": ";
      if (amount > 0) title += util::formatMoney(amount);
      renderSection(html, "account" + std::to_string(i), title, amount, [&] {
        html.el("label", {}, [&] {
          html.text("Amt:");
          renderAmountInput(html, accountBinding(i, "amount"), text(account, "amount"), "Ksh", false);
        });
        html.el("label", {}, [&] {
          html.text("ID:");
          // Built here and not through renderAmountInput, whose decimal key filter would keep
          // letters out of a transaction id.
          runtime::Attrs attrs = runtime::binding(accountBinding(i, "transactionID"), text(account, "transactionID"));
          attrs.push_back({"type", "text"});
          attrs.push_back({"placeholder", "transaction Id"});
          attrs.push_back(runtime::on("keyup", "saveOnEnter"));
          attrs.push_back(runtime::arg(accountBinding(i, "transactionID")));
          html.el("input", attrs);
        });
      });
    }
    if (flag(storeRecord, "allowCash"))
      renderSection(html, "cash", "Cash", typedAmount(entered_.cash), [&] {
        renderAmountInput(html, "cash", entered_.cash, "Ksh", true);
      });
    // Counts the store's whole list, the same one payWithWiredPayments searches, and not just
    // payments meant for this bill.
    const std::size_t unused = store_.wiredPays().size();
    html.el("button", {{"class", "payment-section payment-wired"}, {"type", "button"}, runtime::on("click", "openWiredPayments")},
            [&] {
              html.text(" Wired Payments ");
              html.el("span", {{"class", unused > 0 ? "badge color-corvane" : "badge color-corvane-grey"}},
                      std::to_string(unused));
            });
  });
  // By now the parked dialog's own callback has returned, so it can be destroyed; the current
  // dialog, if there is one, is mounted after it.
  closedDialog_.reset();
  if (dialog_) html.mount(*dialog_, "payment-dialog");
}

}  // namespace vendrika
