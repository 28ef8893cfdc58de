/*
 * Lists and searches the store's clients, adds new ones, and shows one client's transactions,
 * balance and payment form, with the bill behind a debt in a panel. The page keeps ids and typed
 * text and looks the client up in the store's live list on each use, so a written payment appears
 * when that list delivers it. Typed amounts go through paymentInputs both for the previewed
 * balance and for the recorded entries, so the two start from the same input. The bill comes
 * through a listener of its own, opened by openBill and ended by closeBillPanel. When the idle
 * lock comes, the page state is saved and cleared; on unlock it is put back in an order that lets
 * the reset methods run before the saved values are set.
 */
#include "ui/backoffice/clients_page.h"

#include "ui/backoffice/short_date_time.h"
#include "ui/catalogue/item.h"
#include "ui/common/money.h"
#include "ui/common/number_format.h"
#include "ui/context/saved_page_state.h"
#include "ui/kit/alert_text.h"
#include "ui/kit/form_fields.h"
#include "ui/kit/icons.h"
#include "ui/kit/page_header.h"

#include <cmath>
#include <unordered_map>

namespace vendrika {

using runtime::Event;
using runtime::Html;

namespace {

// Compared with the path of the address at lock time, and stored with the saved state so that
// recovery can tell whose state it is.
constexpr const char* kPage = "/clients";
// A store keeps at most this many payment accounts; each has its own bound inputs.
constexpr int kMaxAccounts = 5;
constexpr int kSaveWaitMs = 9000;
constexpr int kBillWaitMs = 3000;
const std::string kPensive = "\xF0\x9F\x98\x94";

// Typed input is kept under this key and not under the account's position, so it stays with its
// account when the store's list is reordered. It needs name and number together to differ between
// accounts.
std::string accountKey(const Json& account) { return text(account, "name") + "-" + text(account, "number"); }

// The binding names carry the position, so the constructor's handlers and renderPaymentOptions
// must number the accounts alike, from 0.
std::string amountBinding(int position) { return "accountAmount" + std::to_string(position); }
std::string referenceBinding(int position) { return "accountReference" + std::to_string(position); }

// "Phone:" {phone} "ID:" {nationalID} "Name: " {name}, as cards and the header show a client.
std::string clientLine(const Json& client) {
  return "Phone:" + text(client, "phone") + " ID:" + text(client, "nationalID") + " Name: " + text(client, "name");
}

// The description, the transaction reference and the bill, separated by blanks; absent parts
// left out.
std::string transactionDetails(const Json& entry) {
  std::string details;
  for (const char* name : {"description", "transactionsId", "billId"}) {
    const std::string part = text(entry, name);
    if (part.empty()) continue;
    // The blank goes in only once something precedes it: description "Lunch", no reference and
    // bill "B7" give "Lunch B7".
    details += (details.empty() ? "" : " ") + part;
  }
  return details;
}

// Amounts as they were typed: digits and one decimal point with at most two decimals.
runtime::Attrs amountAttrs(std::string_view placeholder) {
  return {{"inputmode", "decimal"}, {"placeholder", placeholder}, runtime::keyFilter("decimal:2")};
}

}  // namespace

// The bill panel gets its bill through a function and not as a copy, so it reads the latest
// delivery, and null until one has been accepted.
ClientsPage::ClientsPage(runtime::Session& session, StoreContext& store)
    : Component(session),
      store_(store),
      fullBill_(session, store,
                {[this]() -> const Json* { return bill_.is_object() ? &bill_ : nullptr; },
                 // Bills opened here are stored; selling on one goes on in the sale page.
                 [](Json) {},
                 [this](std::size_t, const Json&) { this->session().router().navigate("/sale?invoiceNumber=" + text(bill_, "invoiceNumber")); },
                 [this](const Json&) { this->session().router().navigate("/sale?invoiceNumber=" + text(bill_, "invoiceNumber")); },
                 [this] { closeBillPanel(); },
                 [this](const std::string& invoiceNumber) {
                   this->session().router().navigate("/sale?invoiceNumber=" + invoiceNumber);
                 }}) {
  bindField("clientSearchTerm", [this](const std::string& value) { searchClients(value); });
  handle("openAddClient", [this](const Event&) { openAddClient(); });
  handle("closeAddClient", [this](const Event&) { closeAddClient(); });
  handle("saveClient", [this](const Event&) { saveNewClient(); });
  // showClient takes its id by value, which matters here: it clears duplicateId_ through
  // closeAddClient before it stores the id, so a reference would be empty by then.
  handle("selectDuplicate", [this](const Event&) { showClient(duplicateId_); });
  bindField("newName", newName_);
  bindField("newPhone", newPhone_);
  bindField("newNationalID", newNationalID_);
  handle("openClient", [this](const Event& e) { showClient(e.arg); });
  handle("closeClient", [this](const Event&) { closeClient(); });
  handle("showAllTransactions", [this](const Event&) {
    // Fixes the window at the present length. If 30 transactions are shown and a new one arrives,
    // the latest 30 stay in view and the oldest drops out.
    if (const Json* shown = client()) displayCount = static_cast<int>(listField(*shown, "transactions").size());
  });
  // A single section is open at a time; tapping the open one closes it.
  handle("toggleSection", [this](const Event& e) { openSection_ = openSection_ == e.arg ? "" : e.arg; });
  // Handlers are bound once, for the largest number of accounts, while the account list may change
  // later. Each handler therefore finds its account when text arrives, and ignores a position the
  // list no longer has.
  for (int i = 0; i < kMaxAccounts; ++i) {
    bindField(amountBinding(i), [this, i](const std::string& value) {
      const Json& list = accounts();
      if (static_cast<std::size_t>(i) < list.size()) accountInputs_[accountKey(list[i])].amount = value;
    });
    bindField(referenceBinding(i), [this, i](const std::string& value) {
      const Json& list = accounts();
      if (static_cast<std::size_t>(i) < list.size()) accountInputs_[accountKey(list[i])].transactionId = value;
    });
  }
  bindField("cash", cash);
  handle("savePay", [this](const Event&) { savePay(); });
  handle("openBill", [this](const Event& e) { openBill(e.arg); });
  handle("raiseBill", [this](const Event&) { billRaised_ = true; });
  handle("lowerBill", [this](const Event&) { billRaised_ = false; });
  handle("closeBillPanel", [this](const Event&) { closeBillPanel(); });
  // The path alone is compared, so an address with a query still counts as this page.
  lockSaves_ = store_.corvane.saveUserObservable.subscribe([this](const std::string& url) {
    if (runtime::Url::parse(url).path == kPage) saveUserState();
  });
  unlockRecovers_ = store_.recoverRequestObservable.subscribe([this](const Json& entry) { recoverUserState(entry); });
}

// alive_ is also handed to the payment alert as its owner, so it must turn false when the page
// goes: the alert's Ok button calls back into this object.
ClientsPage::~ClientsPage() {
  *alive_ = false;
  // Still set when the page is left before the bill's first delivery or error.
  if (billLoading_) store_.corvane.dismissLoading(*billLoading_);
}

// ---- reading the live list ---------------------------------------------------------------------

const Json* ClientsPage::liveClient(const std::string& clientId) const {
  // The pointer leads into the store's live list, so use it at once and look it up again later;
  // what may be kept is the id.
  if (clientId.empty()) return nullptr;
  for (const Json& client : store_.allClients())
    if (text(client, "id") == clientId) return &client;
  return nullptr;
}

// Null when no client is chosen and also when the chosen one has left the list; render then falls
// back to the client list.
const Json* ClientsPage::client() const { return liveClient(clientId_); }

const Json& ClientsPage::accounts() const { return listField(store_.operatingStore, "accounts"); }

bool ClientsPage::allowsCash() const { return flag(store_.operatingStore, "allowCash"); }

// Asked twice: renderClient hides the pay button without it, and savePay refuses without it.
bool ClientsPage::mayReceivePayments() const { return store_.actingContext().holds("receivePayments"); }

// ---- searching and adding ----------------------------------------------------------------------

void ClientsPage::searchClients(const std::string& term) {
  clientSearchTerm = term;
  // The results are ids, matched with the live list again at each draw, so cards show current
  // data.
  searchedClients = searchClient(store_.allClients(), term);
}

// Empties the form before opening it, so recoverUserState must call this first and fill in the
// saved fields afterwards.
void ClientsPage::openAddClient() {
  newName_.clear();
  newPhone_.clear();
  newNationalID_.clear();
  duplicateId_.clear();
  duplicate_ = Json();
  isAddOpen_ = true;
}

void ClientsPage::closeAddClient() {
  isAddOpen_ = false;
  newName_.clear();
  newPhone_.clear();
  newNationalID_.clear();
  duplicateId_.clear();
  duplicate_ = Json();
}

void ClientsPage::saveNewClient() {
  // While a duplicate is on show the form is replaced by that client, so a save has nothing to act
  // on until the popover is closed or reopened.
  if (!isAddOpen_ || !duplicateId_.empty()) return;
  // Checked before the loading notice goes up, so this early return leaves none behind.
  if (const auto error = newClientError(newName_, newPhone_)) {
    store_.corvane.presentToast({*error, "", "top", 2000, "danger"});
    return;
  }
  const int loading = store_.corvane.presentLoading({"Saving client ...", kSaveWaitMs, "corvane-loading"});
  try {
    SavedClient saved = saveClient(store_.documents(), store_.actingContext(), newName_, newPhone_, newNationalID_);
    // Dismissed here for both a new client and a duplicate, and in the catch for a failure, before
    // any other message is shown.
    store_.corvane.dismissLoading(loading);
    if (!saved.duplicate.empty()) {
      store_.corvane.presentToast({saved.duplicate, "", "top", 2000, "danger"});
      // Setting the id switches the popover from the form to the client found. It is read before
      // the next line moves the client away.
      duplicateId_ = text(saved.client, "id");
      duplicate_ = std::move(saved.client);
      return;
    }
    closeAddClient();
  } catch (const std::exception& e) {
    store_.corvane.dismissLoading(loading);
    failed("Error saving client", e.what());
  }
}

void ClientsPage::failed(const std::string& subHeader, const std::string& message) {
  kit::presentAlertText(store_.corvane, {kPensive, subHeader, message, {"OK"}});
}

// ---- one client --------------------------------------------------------------------------------

void ClientsPage::showClient(std::string clientId) {
  if (clientId.empty()) return;
  closeAddClient();
  clientId_ = std::move(clientId);
  resetPayments();
}

void ClientsPage::closeClient() {
  clientId_.clear();
  resetPayments();
  closeBillPanel();
}

// Run whenever another client is shown, so that amounts typed for one client are never carried
// over to the next, and after a payment is recorded, so that it isn't entered twice.
void ClientsPage::resetPayments() {
  accountInputs_.clear();
  cash.clear();
  openSection_.clear();
  displayCount = kShownTransactions;
}

// Walks the store's present accounts and not the typed entries, so text typed for an account since
// removed is left out. A null account stands for cash, which is added even when blank as long as
// the store allows it.
std::vector<ClientPaymentInput> ClientsPage::paymentInputs() const {
  std::vector<ClientPaymentInput> inputs;
  for (const Json& account : accounts()) {
    const auto typed = accountInputs_.find(accountKey(account));
    if (typed != accountInputs_.end()) inputs.push_back({account, typed->second.amount, typed->second.transactionId});
  }
  if (allowsCash()) inputs.push_back({nullptr, cash, ""});
  return inputs;
}

void ClientsPage::savePay() {
  // The permission is checked before the question is asked, and nothing is written until the
  // member presses Ok.
  if (!client()) return;
  if (!mayReceivePayments()) return failed("Error saving payment", "You don't have permission to receive payments");
  runtime::AlertOptions alert;
  alert.header = "save Pay";
  alert.buttons.push_back({"Cancel", "cancel", nullptr});
  alert.buttons.push_back({"Ok", "", [this](runtime::AlertResponse&) {
                             recordPayments();
                             return true;
                           }});
  alert.owner = alive_;
  alert.owned = true;
  store_.corvane.presentAlert(std::move(alert));
}

void ClientsPage::recordPayments() {
  // Looked up again because the live list may have changed while the alert was open.
  const Json* shown = client();
  if (!shown) return;
  // One context serves both the building and the recording of the entries, so they agree on the
  // acting member.
  const ActingContext context = store_.actingContext();
  const Json entries = clientPayments(paymentInputs(), context, context.now());
  if (entries.empty()) {
    kit::presentMessage(store_.corvane, "No payment detected", "okay");
    return;
  }
  // Failure comes in two forms, a returned refusal and an exception. Both skip the reset, so the
  // typed amounts stay for another try.
  try {
    // The entries show when the live list brings the written client back, never before.
    if (const auto refusal = recordClientPayments(store_.documents(), context, clientId_, entries))
      return failed("Error saving payment", *refusal);
    resetPayments();
  } catch (const std::exception& e) {
    failed("Error saving payment", e.what());
  }
}

// ---- the bill behind a debt --------------------------------------------------------------------

void ClientsPage::openBill(const std::string& billId) {
  if (billId.empty()) return;
  // Ends the listener of the bill shown before, so it can't deliver into this panel, and empties
  // bill_, which is how the callback recognises a first delivery.
  closeBillPanel();
  billId_ = billId;
  billLoading_ = store_.corvane.presentLoading({"opening Bill Please wait", kBillWaitMs, "corvane-loading"});
  // A listener rather than one read: the panel follows the bill as it changes.
  billListener_ = store_.documents().listenDocument(
      store_.collection("bills"), billId,
      [this](const cloud::Document& doc) {
        // Must be read before bill_ is assigned below. Only the first delivery raises the panel
        // and switches the pending order; a later one leaves a panel the member has lowered as it
        // is.
        const bool first = !bill_.is_object();
        if (billLoading_) store_.corvane.dismissLoading(*billLoading_);
        // Reset so that later deliveries and the destructor don't dismiss the same notice again.
        billLoading_.reset();
        // Tested on each delivery, so a bill that is deleted while open closes the panel as well.
        if (!doc.exists || text(doc.data(), cloud::kStoreIdField) != store_.storeId()) {
          closeBillPanel();
          return;
        }
        // Another member's bill opens for a supervisor or the store's owner only.
        if (!store_.actingContext().handlesBill(doc.data())) {
          // This too is judged on each delivery: a bill that passes out of the member's hands
          // while open is closed.
          closeBillPanel();
          failed("Error opening bill", "you don't have permission. Contact your supervisor to manage the table");
          return;
        }
        bill_ = doc.data();
        // Written in from the document, so that code given only the bill finds its id as a field.
        bill_["id"] = doc.id;
        if (first) {
          billRaised_ = true;
          // The panel shows the session's pending lines of this bill only, never another's.
          store_.switchPendingOrder(text(bill_, "invoiceNumber"));
        }
        session().invalidate();
      },
      [this](const std::string& error) {
        if (billLoading_) store_.corvane.dismissLoading(*billLoading_);
        billLoading_.reset();
        closeBillPanel();
        failed("Error opening bill", error);
      });
}

void ClientsPage::closeBillPanel() {
  // Cancelled first, so that no delivery refills the bill once it is cleared. Without a bill
  // object the panel is no longer drawn.
  billListener_.cancel();
  billId_.clear();
  bill_ = Json();
  billRaised_ = false;
}

// ---- the idle lock -----------------------------------------------------------------------------

void ClientsPage::initializePage() {
  // Serves both after a successful save at lock time and on unlock when the saved state is this
  // page's but can't be used.
  clientSearchTerm.clear();
  searchedClients.clear();
  clientId_.clear();
  closeAddClient();
  resetPayments();
  closeBillPanel();
}

void ClientsPage::saveUserState() {
  // Stays null while the form is closed; recovery reopens the form only when it finds an object
  // here.
  Json newClient = nullptr;
  if (isAddOpen_)
    newClient = {{"name", newName_}, {"phone", newPhone_}, {"nationalID", newNationalID_}, {"duplicateId", duplicateId_}};
  // Ids, not copies: on unlock the client is read again from the live list, current.
  const bool saved = savePageState(store_, Json{
      {"page", kPage},
      {"clientSearchTerm", clientSearchTerm},
      {"searchedClients", searchedClients},
      {"client", clientId_.empty() ? Json(nullptr) : Json(clientId_)},
      {"newClient", std::move(newClient)},
      {"cash", cash},
      {"displayCount", displayCount},
  });
  // Cleared only when the save succeeded; otherwise the page keeps what was typed.
  if (saved) initializePage();
}

void ClientsPage::recoverUserState(const Json& savedEntry) {
  const SavedState state = savedStateFor(store_, savedEntry, kPage);
  // State saved by another page leaves this one untouched, while state of this page that is no
  // longer fresh empties it.
  if (state == SavedState::otherPage) return;
  if (state != SavedState::fresh) return initializePage();
  const Json& saved = field(savedEntry, "offlineData");

  // The search runs again on the live list, so clients added meanwhile are found too.
  searchClients(text(saved, "clientSearchTerm"));
  clientId_ = text(saved, "client");
  // Clears cash and displayCount, so it has to come before the two saved values are put back.
  resetPayments();
  cash = text(saved, "cash");
  // Never fewer than the usual number, even if the saved count is smaller.
  displayCount = std::max(kShownTransactions, static_cast<int>(num(saved, "displayCount")));
  const Json& newClient = field(saved, "newClient");
  if (newClient.is_object()) {
    openAddClient();
    newName_ = text(newClient, "name");
    newPhone_ = text(newClient, "phone");
    newNationalID_ = text(newClient, "nationalID");
    // The duplicate comes back only if the client is still listed; otherwise the popover returns
    // to the form with the typed fields.
    if (const Json* found = liveClient(text(newClient, "duplicateId"))) {
      duplicateId_ = text(*found, "id");
      duplicate_ = *found;
    }
  }
  // Reached only after fresh state has been restored, so the early returns above mark nothing.
  markStateUsed_ = markSavedStateUsed(store_, savedEntry);
}

// ---- render ------------------------------------------------------------------------------------

void ClientsPage::render(Html& html) {
  // Looked up once per draw, so the header and the content agree on whether a client is shown.
  const Json* shown = client();
  html.el("app-clients", {{"class", "page clients-page"}}, [&] {
    renderHeader(html, shown);
    html.el("div", {{"class", "page-content clients-content"}}, [&] {
      if (shown) renderClient(html, *shown);
      else renderList(html);
    });
    if (isAddOpen_) renderAddClient(html);
    if (bill_.is_object()) renderBillPanel(html);
  });
}

void ClientsPage::renderHeader(Html& html, const Json* shown) {
  kit::pageHeader(html, store_, shown ? clientLine(*shown) : "CLIENTS", [&] {
    if (shown)
      html.el("button", {{"class", "icon-button"}, {"type", "button"}, {"aria-label", "close client"},
                         runtime::on("click", "closeClient")},
              [&] { kit::icon(html, kit::Icon::close); });
    runtime::Attrs search = runtime::binding("clientSearchTerm", clientSearchTerm, 250);
    search.push_back({"class", "searchbar"});
    search.push_back({"type", "search"});
    search.push_back({"placeholder", "Search Client"});
    html.el("input", search);
    html.el("button", {{"class", "chip color-corvane-gold"}, {"type", "button"}, runtime::on("click", "openAddClient")},
            "Add Client");
  });
}

void ClientsPage::renderList(Html& html) {
  html.el("div", {{"class", "client-list"}}, [&] {
    if (clientSearchTerm.empty()) {
      for (const Json& client : store_.allClients()) renderClientCard(html, client);
      return;
    }
    // Indexed once per draw instead of scanning the list for each result. The loop follows the
    // search's order and skips ids that have left the list.
    std::unordered_map<std::string, const Json*> byId;
    for (const Json& client : store_.allClients()) byId.emplace(text(client, "id"), &client);
    for (const std::string& id : searchedClients)
      if (const auto found = byId.find(id); found != byId.end()) renderClientCard(html, *found->second);
  });
}

void ClientsPage::renderClientCard(Html& html, const Json& client) {
  const std::string id = text(client, "id");
  html.keyed("client-" + id, [&] {
    html.el("button", {{"class", "client-card"}, {"type", "button"}, runtime::on("click", "openClient"), runtime::arg(id)},
            [&] {
              html.el("span", {}, "Phone:" + text(client, "phone"));
              html.el("span", {}, "ID:" + text(client, "nationalID"));
              html.el("span", {}, "Name: " + text(client, "name"));
            });
  });
}

void ClientsPage::renderAddClient(Html& html) {
  html.el("div", {{"class", "popover-backdrop"}, runtime::on("click", "closeAddClient")});
  html.el("div", {{"class", "popover popover-center client-popover"}}, [&] {
    if (!duplicateId_.empty()) {
      // Prefers the current record; the copy kept from saving serves while the live list doesn't
      // hold the client.
      const Json* live = liveClient(duplicateId_);
      const Json& found = live ? *live : duplicate_;
      html.el("p", {}, "Name: " + text(found, "name"));
      html.el("p", {}, "Phone: " + text(found, "phone"));
      html.el("p", {}, "ID: " + text(found, "nationalID"));
      html.el("div", {{"class", "form-buttons"}}, [&] {
        html.el("button", {{"type", "button"}, {"class", "color-medium"}, runtime::on("click", "closeAddClient")}, "Cancel");
        html.el("button", {{"type", "button"}, {"class", "color-corvane"}, runtime::on("click", "selectDuplicate")}, "Select ");
      });
      return;
    }
    kit::formField(html, "newName", "Name:", newName_, "client-name");
    kit::formField(html, "newPhone", "Phone:", newPhone_, "client-phone", runtime::digitsOnly("tel"));
    kit::formField(html, "newNationalID", "ID no.:", newNationalID_, "client-national-id");
    html.el("div", {{"class", "form-buttons"}}, [&] {
      html.el("button", {{"type", "button"}, {"class", "color-medium"}, runtime::on("click", "closeAddClient")}, "Cancel");
      html.el("button", {{"type", "button"}, {"class", "color-corvane"}, runtime::on("click", "saveClient")}, "Save");
    });
  });
}

void ClientsPage::renderClient(Html& html, const Json& shown) {
  renderTransactions(html, shown);
  const double balance = clientBalance(shown);
  html.el("p", {{"class", "client-balance"}}, [&] {
    html.el("span", {}, "Balance:");
    html.el("b", {}, util::formatNumberWithCommas(balance));
  });
  renderPaymentOptions(html);
  // Summed in whole cents to avoid decimal drift: a balance of 500 with 200 and 50 typed shows
  // 250. The entries are built for the preview alone, so their time is given as 0.
  std::int64_t paying = 0;
  for (const Json& entry : clientPayments(paymentInputs(), store_.actingContext(), 0))
    paying += toCents(num(entry, "amount"));
  html.el("p", {{"class", "client-balance"}}, [&] {
    html.el("span", {}, "New Balance:");
    html.el("b", {}, util::formatNumberWithCommas(fromCents(toCents(balance) - paying)));
  });
  html.el("div", {{"class", "form-buttons"}}, [&] {
    html.el("button", {{"type", "button"}, {"class", "color-medium"}, runtime::on("click", "closeClient")}, "Back");
    if (mayReceivePayments())
      html.el("button", {{"type", "button"}, {"class", "color-corvane"}, runtime::on("click", "savePay")}, "Save Pay");
  });
}

void ClientsPage::renderTransactions(Html& html, const Json& shown) {
  const Json& transactions = listField(shown, "transactions");
  const std::size_t count = static_cast<std::size_t>(std::max(displayCount, 0));
  // The list is cut from the front, so the latest remain: 30 transactions with a count of 10 start
  // at 20 and show 20 to 29. With only 8 the start is 0; the comparison keeps the unsigned
  // subtraction from wrapping.
  const std::size_t first = transactions.size() > count ? transactions.size() - count : 0;
  html.el("div", {{"class", "client-transactions"}}, [&] {
    html.el("div", {{"class", "client-transaction client-transaction-head"}}, [&] {
      html.el("span", {}, "Date");
      html.el("span", {}, "details");
      html.el("span", {}, "Amount");
    });
    for (std::size_t i = first; i < transactions.size(); ++i) {
      const Json& entry = transactions[i];
      const std::string billId = text(entry, "billId");
      runtime::Attrs row = {{"class", billId.empty() ? "client-transaction" : "client-transaction with-bill"}};
      // Only rows with a bill can be tapped, and they pass its id to openBill.
      if (!billId.empty()) {
        row.push_back(runtime::on("click", "openBill"));
        row.push_back(runtime::arg(billId));
      }
      // The key is the position in the whole list and not in the visible part, so rows keep their
      // keys when the older ones are revealed.
      html.keyed("transaction-" + std::to_string(i), [&] {
        html.el("div", row, [&] {
          html.el("span", {}, dayMonthTime(static_cast<std::int64_t>(std::llround(num(entry, "time")))));
          html.el("span", {}, transactionDetails(entry));
          html.el("span", {{"class", "client-amount"}}, [&] {
            html.text(util::formatNumberWithCommas(num(entry, "amount")));
            kit::icon(html, text(entry, "type") == "Pay" ? kit::Icon::arrowBack : kit::Icon::arrowDown);
          });
        });
      });
    }
    // Goes away once all are shown, because displayCount then exceeds the usual number.
    if (transactions.size() > static_cast<std::size_t>(kShownTransactions) && displayCount <= kShownTransactions)
      html.el("button", {{"class", "chip color-corvane"}, {"type", "button"}, runtime::on("click", "showAllTransactions")},
              "show all transactions");
  });
}

void ClientsPage::renderPaymentOptions(Html& html) {
  html.el("div", {{"class", "client-payments"}}, [&] {
    html.el("h3", {}, "Payment Options");
    const Json& list = accounts();
    // Stops at the number of bound positions; an account beyond it would have inputs without
    // handlers.
    for (std::size_t i = 0; i < list.size() && i < static_cast<std::size_t>(kMaxAccounts); ++i) {
      const std::string section = std::to_string(i);
      const auto typed = accountInputs_.find(accountKey(list[i]));
      // Uses a blank input when nothing was typed, so drawing adds no entry to the map.
      const AccountInput input = typed == accountInputs_.end() ? AccountInput{} : typed->second;
      html.el("section", {{"class", "client-payment"}}, [&] {
        html.el("button", {{"class", "client-payment-head"}, {"type", "button"}, runtime::on("click", "toggleSection"),
                           runtime::arg(section)},
                text(list[i], "name") + "-" + text(list[i], "number") + ":");
        // A closed section only hides its fields: what was typed stays in accountInputs_ and still
        // counts in the new balance and in the payment.
        if (openSection_ != section) return;
        const int position = static_cast<int>(i);
        kit::formField(html, amountBinding(position), "", input.amount, "", amountAttrs("Ksh"));
        kit::formField(html, referenceBinding(position), "", input.transactionId, "", {{"placeholder", "transaction Id"}});
      });
    }
    // The same condition as in paymentInputs, so cash is offered exactly when it would be counted.
    if (!allowsCash()) return;
    html.el("section", {{"class", "client-payment"}}, [&] {
      html.el("button", {{"class", "client-payment-head"}, {"type", "button"}, runtime::on("click", "toggleSection"),
                         runtime::arg("cash")},
              "cash");
      if (openSection_ == "cash") kit::formField(html, "cash", "Cash", cash, "", amountAttrs("Ksh"));
    });
  });
}

void ClientsPage::renderBillPanel(Html& html) {
  // Drawn only behind a raised panel; a tap on it lowers the panel and keeps the bill open and
  // followed.
  if (billRaised_) html.el("div", {{"class", "sheet-backdrop"}, runtime::on("click", "lowerBill")});
  html.el("aside", {{"class", billRaised_ ? "bill-sheet client-bill raised" : "bill-sheet client-bill"}}, [&] {
    html.el("div", {{"class", "sheet-bar"}, runtime::on("click", billRaised_ ? "lowerBill" : "raiseBill")}, [&] {
      html.el("button", {{"class", "icon-button"}, {"type", "button"}, {"aria-label", "collapse bill"},
                         runtime::on("click", billRaised_ ? "lowerBill" : "raiseBill")},
              [&] { kit::icon(html, billRaised_ ? kit::Icon::arrowDown : kit::Icon::arrowUp); });
      html.el("button", {{"class", "icon-button"}, {"type", "button"}, {"aria-label", "close bill"},
                         runtime::on("click", "closeBillPanel")},
              [&] { kit::icon(html, kit::Icon::close); });
    });
    html.mount(fullBill_, "bill");
  });
}

}  // namespace vendrika
