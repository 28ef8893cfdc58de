#pragma once
// app-clients: the store's book of clients. It lists and searches the clients of the live list,
// adds a client (offering an existing one instead of a duplicate), shows one client's
// transactions and balance, opens the bill behind a debt, and records what a client pays back.
//
// The page keeps ids, never copies: the client shown is read from the live `allClients` list on
// every render, so a payment appears once it is written (on every device alike) and the balance
// is always the stored one. Recording a payment needs the `receivePayments` right.
#include "ui/context/store_context.h"
#include "ui/runtime/component.h"
#include "ui/runtime/event_stream.h"
#include "ui/sales/clients.h"
#include "ui/sales/pages/full_bill.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vendrika {

class ClientsPage : public runtime::Component {
 public:
  ClientsPage(runtime::Session& session, StoreContext& store);
  ~ClientsPage() override;
  void render(runtime::Html& html) override;

  // ---- page state (names as the page uses them) ----
  std::string clientSearchTerm;
  std::vector<std::string> searchedClients;  // ids, best first
  int displayCount = kShownTransactions;
  std::string cash;

  // ---- operations ----
  void searchClients(const std::string& term);
  void openAddClient();
  void closeAddClient();
  void saveNewClient();
  // Shows the client with this id (a card, or "Select " on a duplicate); the payment inputs start
  // empty.
  void showClient(std::string clientId);
  void closeClient();
  void savePay();
  // The bill behind a debt of the client shown, in the bill panel; a bill that no longer exists
  // opens nothing.
  void openBill(const std::string& billId);
  void closeBillPanel();
  // Page state around the idle lock: saved into the acting admin's device entry when the lock
  // comes, taken back once, within a day, on unlock.
  void saveUserState();
  void recoverUserState(const Json& savedEntry);
  // Every property of the page back to where a first visit starts.
  void initializePage();

  static constexpr int kShownTransactions = 5;

 private:
  // What is typed for one of the store's payment accounts.
  struct AccountInput {
    std::string amount;
    std::string transactionId;
  };

  // The client shown, read from the live list; null when none is shown or it is gone.
  const Json* client() const;
  const Json* liveClient(const std::string& clientId) const;
  const Json& accounts() const;
  bool allowsCash() const;
  bool mayReceivePayments() const;
  // The payment inputs in the order payments are built: each store account, then cash.
  std::vector<ClientPaymentInput> paymentInputs() const;
  void resetPayments();
  void recordPayments();
  void failed(const std::string& subHeader, const std::string& message);

  void renderHeader(runtime::Html& html, const Json* shown);
  void renderList(runtime::Html& html);
  void renderClientCard(runtime::Html& html, const Json& client);
  void renderAddClient(runtime::Html& html);
  void renderClient(runtime::Html& html, const Json& shown);
  void renderTransactions(runtime::Html& html, const Json& shown);
  void renderPaymentOptions(runtime::Html& html);
  void renderBillPanel(runtime::Html& html);

  StoreContext& store_;
  std::string clientId_;  // the client shown; empty for the list
  // The client being added, and the existing client found instead of adding a duplicate.
  bool isAddOpen_ = false;
  std::string newName_;
  std::string newPhone_;
  std::string newNationalID_;
  std::string duplicateId_;
  Json duplicate_;  // the duplicate as found, until the live list holds it
  // Account inputs by "name-number", so a change of the store's accounts never moves an amount to
  // another account.
  std::map<std::string, AccountInput> accountInputs_;
  std::string openSection_;  // the payment section folded out
  // The bill opened from a debt, kept current by a listener on its document.
  std::string billId_;
  Json bill_;
  bool billRaised_ = false;
  cloud::Subscription billListener_;
  std::optional<int> billLoading_;
  FullBill fullBill_;
  runtime::Timer markStateUsed_;
  runtime::StreamSubscription lockSaves_;
  runtime::StreamSubscription unlockRecovers_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vendrika
