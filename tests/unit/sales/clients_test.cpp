/*
 * Checks client search, the new-client form, balances, and the saving of clients and their
 * payments. The search, form and balance tests run on values in memory. The ClientBookTest cases
 * write through the bill store fixture and read the stored records back. Payments take three steps
 * there: clientPayments turns the form's rows into entries, recordClientPayments appends those to
 * a saved client and logs them, and clientBalance then shows what is still owed. Who is acting, in
 * which store and mode, comes from an ActingContext, and tests copy one to change a single part of
 * it.
 */
#include "ui/sales/clients.h"

#include "tests/unit/sales/bill_store_fixture.h"

namespace vendrika {
namespace {

using testing::adminRecord;

// Clients as the live list holds them, with their ids.
class ClientListTest : public ::testing::Test {
 protected:
  std::vector<Json> clients = {
      {{"id", "amina"}, {"name", "Amina Wanjiru"}, {"phone", "254712345678"}, {"nationalID", "12345678"}},
      {{"id", "juma"}, {"name", "Juma Otieno"}, {"phone", "254798765432"}},
      {{"id", "amani"}, {"name", "Amani Juma"}, {"phone", "254711000111"}, {"nationalID", "555"}},
  };
  // Points into `clients`, so `clients` must not grow or shrink while a list made from these
  // pointers is in use.
  RecordList::Records pointers;
  // Clears the pointers first, because the search test calls this once per case and would
  // otherwise list each client again.
  RecordList list() {
    pointers.clear();
    for (const Json& client : clients) pointers.push_back(&client);
    return RecordList(pointers);
  }
};

TEST_F(ClientListTest, SearchScoresNameIdAndPhoneBestFirst) {
  struct Case {
    const char* term;
    std::vector<std::string> found;
  };
  // The "ju 0711" case shows that score outranks list order: "ju" is in both names, but 711 is
  // only in 254711000111, so amani comes before juma although juma is earlier in the list. With
  // "am" both score the same and the list order stands.
  const Case cases[] = {
      {"", {}},
      {"   ", {}},
      {"AMINA", {"amina"}},                       // case is ignored
      {"  amina   ", {"amina"}},                  // blanks around and between words are no words
      {"am", {"amina", "amani"}},                 // equal scores keep list order
      {"0712", {"amina"}},                        // a local number matches without its 0
      {"0", {"amani"}},                           // ... but a lone 0 is compared as it is
      {"555", {"amani"}},                         // national id
      {"ju 0711", {"amani", "juma"}},             // 10 + 50 beats 10
      {"amani juma", {"amani", "juma"}},          // both words match amani once: 20 beats 10
      {"5678", {"amina"}},                        // phone and national id: listed once
      {"nobody", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(searchClient(list(), c.term), c.found) << "term '" << c.term << "'";
}

// The name is checked before the phone, so a form with both fields blank reports only the name.
// Blanks alone count as empty. A phone passes as nine digits, as 0 and nine digits, or as 254 and
// nine digits; 07123456789 has one digit too many.
TEST(ClientFormTest, NameAndPhoneAreCheckedInFormOrder) {
  struct Case {
    const char* name;
    const char* phone;
    std::optional<std::string> error;
  };
  const Case cases[] = {
      {"", "0712345678", "Enter client Name!"},
      {"  ", "", "Enter client Name!"},
      {"Amina", "", "Missing phone number!"},
      {"Amina", "   ", "Missing phone number!"},
      {"Amina", "12345", "Kindly enter phone correctly!"},
      {"Amina", "07123456789", "Kindly enter phone correctly!"},
      {"Amina", "0712345678", std::nullopt},
      {"Amina", "712345678", std::nullopt},
      {"Amina", "254712345678", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(newClientError(c.name, c.phone), c.error) << c.name << " / " << c.phone;
}

TEST(ClientBalanceTest, DebtsLessPaymentsToTheCent) {
  // 1000 + 500 owed less 600 paid leaves 900.
  const Json debtsAndPayment = {{"transactions",
                                 {debtTransaction(1000, 1, "b1"), debtTransaction(500, 2, "b2"),
                                  {{"amount", 600}, {"type", "Pay"}}}}};
  EXPECT_EQ(clientBalance(debtsAndPayment), 900);
  // In doubles 0.1 + 0.2 − 0.3 is about 5.5e-17, so the exact comparison with 0 holds only if the
  // balance is rounded.
  const Json cents = {{"transactions",
                       {debtTransaction(0.1, 1, "b1"), debtTransaction(0.2, 2, "b2"), {{"amount", 0.3}, {"type", "Pay"}}}}};
  EXPECT_EQ(clientBalance(cents), 0) << "settled to the cent, not 5.5e-17";
  // A client record without a transactions field owes nothing.
  EXPECT_EQ(clientBalance(Json::object()), 0);
}

class ClientBookTest : public testing::BillStoreTest {
 protected:
  // The clock lambda reads the fixture's `now` when it is called, not when the context is made,
  // and captures `this`, so the context must not outlive the test.
  ActingContext cashier{"store-1", false, cashierRecord(), nullptr, [this] { return now; }};
  ActingContext owner{"store-1", false, adminRecord(9, "owner@duka.ke", "Wanjiku", false, true), nullptr,
                      [this] { return now; }};
  // As stored: Amina may not receive payments, Otieno may, and Wanjiku owns the store.
  void SetUp() override {
    storeMember(waiter, [](Json& record) { record["roles"]["receivePayments"] = false; });
    // Both are added to the store's own admin list because the right to receive payments depends
    // on the store too: the cashier is refused in store-2 while carrying the same record.
    store->update("storesAdmins", "store-1",
                  {cloud::FieldChange::arrayUnion("adminsDetails", {cashier.admin, owner.admin})});
  }

  // Static because the initializer of `cashier` calls it while the fixture is still being built.
  static Json cashierRecord() {
    Json admin = adminRecord(2, "otieno@duka.ke", "Otieno", false);
    admin["roles"]["receivePayments"] = true;
    return admin;
  }
  Json mpesa = {{"name", "Mpesa"}, {"number", "123456"}};
  Json bank = {{"name", "Bank"}, {"number", "0011"}};
};

TEST_F(ClientBookTest, EveryFormOfOnePhoneIsOneClient) {
  const SavedClient first = saveClient(*store, waiter, " Amina ", "0712345678", "");
  EXPECT_EQ(first.duplicate, "");
  const Json stored = store->get(kClientsCollection, text(first.client, "id")).data();
  // The whole record is compared, so a field added to new clients must be added here too. The name
  // is trimmed, the phone gets its 254 form, and an empty national ID leaves no key behind.
  EXPECT_EQ(stored, (Json{{"name", "Amina"},
                          {"phone", "254712345678"},
                          {"storeID", "store-1"},
                          {"transactions", Json::array()},
                          {"logs", {{{"action", "Created a new client"}, {"details", "To settle bill"}, {"time", now},
                                     {"admin", "amina@duka.ke"}, {"logStatusCode", 5}}}}}));
  // Each form comes down to 254712345678 once blanks, the plus sign and the leading 0 are dealt
  // with. The existing client is handed back, and the name "Someone" is not stored.
  for (const char* form : {"712345678", "254712345678", " 0712 345 678 ", "+254712345678"}) {
    const SavedClient again = saveClient(*store, waiter, "Someone", form, "");
    EXPECT_EQ(again.duplicate, "Client with the phone already exist!") << form;
    EXPECT_EQ(text(again.client, "id"), text(first.client, "id")) << form;
  }
  EXPECT_EQ(all(kClientsCollection).size(), 1u);
}

TEST_F(ClientBookTest, DuplicatesAreFoundInThisStoreAndModeOnly) {
  const SavedClient amina = saveClient(*store, waiter, "Amina", "0712345678", "555");
  // The phone is new, so only the national ID can match, and it does so after its blanks are
  // trimmed.
  const SavedClient byId = saveClient(*store, waiter, "Other", "0722000000", " 555 ");
  EXPECT_EQ(byId.duplicate, "Client with the ID already exist!");
  EXPECT_EQ(byId.client["name"], "Amina");
  EXPECT_EQ(text(byId.client, "id"), text(amina.client, "id"));

  ActingContext otherStore = waiter;
  otherStore.storeId = "store-2";
  EXPECT_EQ(saveClient(*store, otherStore, "Amina", "0712345678", "555").duplicate, "");
  ActingContext training = waiter;
  training.isTrainingMode = true;
  EXPECT_EQ(saveClient(*store, training, "Amina", "0712345678", "555").duplicate, "");
  // The two are one client each for store-1 and store-2; the refused duplicate left nothing. The
  // training client went to a collection of its own, so it neither matches nor counts here.
  EXPECT_EQ(all(kClientsCollection).size(), 2u);
  EXPECT_EQ(all("training-storeClients").size(), 1u);
}

TEST_F(ClientBookTest, PaymentsAreAccountsThenCashAboveZeroOnly) {
  // Each row is an account, an amount as typed and a reference; a null account means cash. Cash is
  // entered first here to show that it still comes out last. The last four bank rows have no
  // amount above zero and are dropped, reference or not.
  const Json entries = clientPayments({{nullptr, "250", ""},
                                       {mpesa, "600", " QK12AB "},
                                       {bank, "100.5", ""},
                                       {bank, "0", "REF"},
                                       {bank, "", ""},
                                       {bank, "abc", ""},
                                       {bank, "-5", ""}},
                                      cashier, 42);
  // The reference is trimmed and becomes `transactionsId`; rows with an empty one get no such key.
  // Account descriptions end with a blank, the cash one does not.
  EXPECT_EQ(entries, (Json{{{"amount", 600}, {"time", 42}, {"description", "Settle account, Mpesa: 123456 "},
                            {"type", "Pay"}, {"admin", "otieno@duka.ke"}, {"transactionsId", "QK12AB"}},
                           {{"amount", 100.5}, {"time", 42}, {"description", "Settle account, Bank: 0011 "},
                            {"type", "Pay"}, {"admin", "otieno@duka.ke"}},
                           {{"amount", 250}, {"time", 42}, {"description", "Settle account, cash"},
                            {"type", "Pay"}, {"admin", "otieno@duka.ke"}}}));
  // With nothing to pay the result is an empty array, which recordClientPayments answers with "No
  // payment detected".
  EXPECT_EQ(clientPayments({{mpesa, "", "QK12AB"}, {nullptr, "0", ""}}, cashier, 42), Json::array());
}

TEST_F(ClientBookTest, RecordedPaymentJoinsTheDebtsAndIsLoggedTogether) {
  const std::string id = text(saveClient(*store, waiter, "Amina", "0712345678", "").client, "id");
  store->update(kClientsCollection, id,
                {cloud::FieldChange::arrayUnion("transactions", {debtTransaction(1000, 1, "b1"), debtTransaction(500, 2, "b2")})});

  const Json entries = clientPayments({{mpesa, "500", ""}, {nullptr, "100", ""}}, cashier, now);
  // No value returned means the payment was recorded; a refusal returns its message.
  EXPECT_EQ(recordClientPayments(*store, cashier, id, entries), std::nullopt);
  const Json client = store->get(kClientsCollection, id).data();
  // Two debts and two payments: 1000 + 500 − 500 − 100 = 900.
  EXPECT_EQ(client["transactions"].size(), 4u);
  EXPECT_EQ(clientBalance(client), 900);
  // Creating the client wrote its log entry inside the client record, so the single entry in this
  // collection is the payment's. It covers both entries in one sum, 500 + 100 = 600.
  const std::vector<Json> logs = all("logs");
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0]["theLog"]["action"], "Received client payment");
  EXPECT_EQ(logs[0]["theLog"]["details"], "Received 600 from Amina (254712345678)");
  EXPECT_EQ(logs[0]["theLog"]["admin"], "otieno@duka.ke");
  EXPECT_LT(num(logs[0]["theLog"], "logStatusCode"), 5);
  EXPECT_EQ(logs[0]["data"]["id"], id);

  EXPECT_EQ(recordClientPayments(*store, owner, id, clientPayments({{nullptr, "50", ""}}, owner, now + 1)), std::nullopt)
      << "the owner holds every right";
  EXPECT_EQ(clientBalance(store->get(kClientsCollection, id).data()), 850);
}

TEST_F(ClientBookTest, PaymentsAreRefusedWithoutTheRightOrAnAmountAndNeverWrittenElsewhere) {
  const std::string id = text(saveClient(*store, waiter, "Amina", "0712345678", "").client, "id");
  const Json entries = clientPayments({{nullptr, "100", ""}}, cashier, now);
  EXPECT_EQ(recordClientPayments(*store, waiter, id, entries), "You don't have permission to receive payments");
  EXPECT_EQ(recordClientPayments(*store, cashier, id, Json::array()), "No payment detected");

  ActingContext otherStore = cashier;
  otherStore.storeId = "store-2";
  EXPECT_EQ(recordClientPayments(*store, otherStore, id, entries), "You don't have permission to receive payments");
  // An unknown client is a store error and throws, unlike the refusals above, which return a
  // message for the user.
  EXPECT_THROW(recordClientPayments(*store, cashier, "no-such-client", entries), cloud::StoreError);
  // Read after every refused attempt, so one that had written a payment or a log before failing
  // would show up here.
  EXPECT_EQ(store->get(kClientsCollection, id).data()["transactions"], Json::array());
  EXPECT_TRUE(all("logs").empty());
}

}  // namespace
}  // namespace vendrika
