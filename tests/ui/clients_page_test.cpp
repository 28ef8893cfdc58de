// The clients page: adding a client and meeting a duplicate, searching, a payment shown once it is
// written with the new balance, the right it needs, the bill behind a debt, and the state kept
// across the idle lock.
#include "tests/ui/settings/settings_store.h"
#include "ui/context/device_users.h"
#include "ui/sales/clients.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

using namespace vendrika;
using namespace vendrika::testing;

namespace {

// Drives the clients page through session events and checks both what it shows and what it writes.
// The fixture opens the page in a store with one Mpesa account and cash allowed. Its helpers fire
// a handler or type into a field and then settle, so the next check sees the finished result.
// Payments take two steps: savePay asks a question, and pressing Ok does the writing. Balances are
// read from the HTML and transactions from the stored client, which shows that typing alone
// changes nothing in the database. A second fixture at the end repeats the main path in training
// mode.
constexpr const char* kPage = "root/clients";

bool contains(const std::string& html, const std::string& part) { return html.find(part) != std::string::npos; }

class ClientsPageTest : public SettingsStore {
 protected:
  void SetUp() override {
    // The payment inputs follow from these settings: the Mpesa account is number 0 in the list,
    // which gives the section "0" and the field accountAmount0, and allowCash gives the section
    // and field "cash".
    open("/clients", {{"lockScreen", false}}, kOwnerPhone,
         {{"accounts", Json::array({Json{{"name", "Mpesa"}, {"number", "123456"}}})}, {"allowCash", true}});
  }

  void fire(const std::string& handler, const std::string& arg = "") {
    app.session.fire(handler, arg);
    app.settle();
  }
  void type(const std::string& field, const std::string& value) {
    app.session.type(field, value);
    app.settle();
  }
  // Writes the document straight to the database, past the form and its checks, so the phone must
  // already be in the stored form, such as 254712345678. Settling lets the live list pick the
  // client up before the id is used.
  std::string addClient(const std::string& name, const std::string& phone, const std::string& nationalID = "",
                        Json transactions = Json::array()) {
    const std::string id = app.store().add(kClientsCollection, Json{{"name", name},
                                                                    {"phone", phone},
                                                                    {"nationalID", nationalID},
                                                                    {"storeID", kStoreId},
                                                                    {"transactions", std::move(transactions)}});
    app.settle();
    return id;
  }
  Json storedClient(const std::string& id) { return app.store().get(kClientsCollection, id).data(); }
  // The ids of the client cards, in page order.
  std::vector<std::string> cards() {
    // The regex iterator keeps references to the text and the pattern, so both are held in locals
    // for the whole loop; iterating over a temporary string would leave it dangling.
    const std::string page = html();
    // Matches the two attributes side by side and in this order. If the card's markup changes, the
    // list comes back empty rather than failing here.
    const std::regex card("data-on=\"click:openClient\" data-arg=\"([^\"]*)\"");
    std::vector<std::string> ids;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), card); it != std::sregex_iterator(); ++it)
      ids.push_back((*it)[1]);
    return ids;
  }
  // With no alert open this gives an empty text, so a comparison fails with a message instead of
  // reading the back of an empty list.
  std::string alertMessage() { return overlays().alerts().empty() ? "" : overlays().alerts().back().options.message; }
};

TEST_F(ClientsPageTest, AddingAClientOffersTheExistingOneForAPhoneOrIdInUse) {
  fire("openAddClient");
  type("newName", "Amina");
  type("newPhone", "12345");
  fire("saveClient");
  EXPECT_EQ(lastToast(), "Kindly enter phone correctly!");

  // The local form is stored with the country code: 0712345678 becomes 254712345678, and
  // duplicates are found by that number however it is typed.
  type("newPhone", "0712345678");
  type("newNationalID", "555");
  fire("saveClient");
  ASSERT_EQ(cards().size(), 1u) << "the live list shows the new client";
  const std::string amina = cards()[0];
  EXPECT_EQ(storedClient(amina)["phone"], "254712345678");
  EXPECT_FALSE(contains(html(), "client-popover")) << "closed once written";

  // The first case types the same number without its leading zero, so the phone is what matches.
  // The second uses a new phone and puts spaces around the ID, so it can match only by the ID, and
  // only if the spaces are ignored.
  struct Case {
    const char* phone;
    const char* nationalID;
    const char* toast;
  } cases[] = {{"712345678", "", "Client with the phone already exist!"},
               {"0722000000", " 555 ", "Client with the ID already exist!"}};
  for (const Case& c : cases) {
    fire("openAddClient");
    type("newName", "Someone");
    type("newPhone", c.phone);
    type("newNationalID", c.nationalID);
    fire("saveClient");
    EXPECT_EQ(lastToast(), c.toast);
    EXPECT_TRUE(contains(html(), "<p>Name: Amina</p>")) << c.phone;
    EXPECT_TRUE(contains(html(), ">Select </button>")) << c.phone;
    fire("closeAddClient");
  }
  EXPECT_EQ(cards().size(), 1u) << "no second client";

  fire("openAddClient");
  type("newName", "Someone");
  // A third way of writing the same number. Selecting the duplicate leaves the form and opens the
  // client who already has it.
  type("newPhone", "+254712345678");
  fire("saveClient");
  fire("selectDuplicate");
  EXPECT_TRUE(contains(html(), "<h1 class=\"page-title\">Phone:254712345678 ID:555 Name: Amina</h1>"));
}

TEST_F(ClientsPageTest, SearchListsMatchesBestFirstAndAnEmptyTermListsEveryone) {
  const std::string amina = addClient("Amina Wanjiru", "254712345678");
  const std::string juma = addClient("Juma Otieno", "254798765432");
  const std::string amani = addClient("Amani Juma", "254711000111", "555");
  std::vector<std::string> everyone = cards();
  // Both lists are sorted because ids come in no order the test can foresee; what counts is that
  // all three clients are listed.
  std::sort(everyone.begin(), everyone.end());
  std::vector<std::string> added = {amina, juma, amani};
  std::sort(added.begin(), added.end());
  EXPECT_EQ(everyone, added) << "in the live list's order";
  // "juma" fits two names, but only Juma Otieno's phone, 254798765432, contains the digits 798, so
  // he comes before Amani Juma. Amina fits neither word and is left out.
  type("clientSearchTerm", "juma 0798");
  EXPECT_EQ(cards(), (std::vector<std::string>{juma, amani}));
  type("clientSearchTerm", "555");
  EXPECT_EQ(cards(), (std::vector<std::string>{amani}));
  type("clientSearchTerm", "");
  EXPECT_EQ(cards().size(), 3u);
}

TEST_F(ClientsPageTest, APaymentShowsOnceWrittenWithTheNewBalance) {
  const std::string id = addClient("Amina", "254712345678", "",
                                   {debtTransaction(1000, 1714995000000, "bill-1"), debtTransaction(500, 1714995060000, "bill-2")});
  fire("openClient", id);
  EXPECT_TRUE(contains(html(), "<span>Balance:</span><b>1,500</b>"));

  fire("toggleSection", "0");
  // The debts are 1000 and 500, so the balance is 1500, and 600 typed for the account previews
  // 900. After the payment is written the inputs are empty, so the balance and the new balance are
  // both 900.
  type("accountAmount0", "600");
  EXPECT_TRUE(contains(html(), "<span>New Balance:</span><b>900</b>"));
  EXPECT_EQ(storedClient(id)["transactions"].size(), 2u) << "typing writes nothing";

  fire("savePay");
  ASSERT_EQ(topAlert(), "save Pay");
  press("Ok");
  const Json transactions = storedClient(id)["transactions"];
  ASSERT_EQ(transactions.size(), 3u);
  EXPECT_EQ(transactions[2]["description"], "Settle account, Mpesa: 123456 ");
  EXPECT_FALSE(transactions[2].contains("transactionsId")) << "none typed";
  EXPECT_TRUE(contains(html(), "<span>Balance:</span><b>900</b>"));
  EXPECT_TRUE(contains(html(), "Settle account, Mpesa: 123456 "));
  EXPECT_TRUE(contains(html(), "<span>New Balance:</span><b>900</b>")) << "the inputs start again";

}

TEST_F(ClientsPageTest, SavePayWithNoAmountIsNoPayment) {
  const std::string id = addClient("Amina", "254712345678");
  fire("openClient", id);
  fire("toggleSection", "0");
  // A reference without an amount must not count as a payment. The question is still asked, and
  // the refusal comes after Ok, with neither a transaction nor a log entry written.
  type("accountReference0", "QK12AB");
  fire("savePay");
  press("Ok");
  EXPECT_EQ(alertMessage(), "No payment detected");
  EXPECT_TRUE(storedClient(id)["transactions"].empty());
  EXPECT_TRUE(app.store().query(cloud::Query("logs")).empty());
}

TEST_F(ClientsPageTest, OnlyAMemberWhoReceivesPaymentsMaySavePay) {
  const std::string id = addClient("Amina", "254712345678", "", {debtTransaction(1000, 1714995000000, "bill-1")});
  actAs(1);
  store().admin["roles"]["receivePayments"] = false;
  fire("openClient", id);
  EXPECT_FALSE(contains(html(), "Save Pay"));
  fire("toggleSection", "cash");
  type("cash", "100");
  // The button is not on the page for this member, so the event is sent to the page's handler
  // directly. The handler has to check the right itself, as hiding the button does not stop it
  // from being called.
  forge(kPage, "savePay", "");
  EXPECT_NE(topAlert(), "save Pay");
  EXPECT_EQ(alertMessage(), "You don't have permission to receive payments");
  EXPECT_EQ(storedClient(id)["transactions"].size(), 1u) << "a crafted event pays nothing";
  // The refusal has to be closed first, or it could be taken for the top alert when the question
  // is expected below.
  closeAlerts();

  store().admin["roles"]["receivePayments"] = true;
  app.settle();
  ASSERT_TRUE(contains(html(), "Save Pay"));
  fire("savePay");
  ASSERT_EQ(topAlert(), "save Pay");
  // The right is revoked on another device while the question is open: nothing is written,
  // nothing shown, and what was typed stays.
  changeStoredMember(1, [](Json& member) { member["roles"]["receivePayments"] = false; });
  // The question was opened while the right was still held, so the check has to be made again when
  // it is answered. The 100 typed in cash stays, and the preview remains 1000 - 100 = 900.
  press("Ok");
  EXPECT_EQ(alertMessage(), "You don't have permission to receive payments");
  EXPECT_EQ(storedClient(id)["transactions"].size(), 1u);
  EXPECT_FALSE(contains(html(), "Settle account, cash"));
  EXPECT_TRUE(contains(html(), "<span>New Balance:</span><b>900</b>"));
}

TEST_F(ClientsPageTest, ADebtOpensItsBillAndAMissingBillOpensNothing) {
  const std::string billId = app.store().add("bills", Json{{"storeID", kStoreId}, {"active", false},
                                                           {"invoiceNumber", "INV-77"}, {"tableOwner", kOwnerEmail},
                                                           {"cart", Json::array()}});
  const std::string id = addClient("Amina", "254712345678", "",
                                   {debtTransaction(300, 1714995000000, billId), debtTransaction(200, 1714995060000, "gone")});
  fire("openClient", id);
  // The second debt names a bill that is not stored. The empty loading list here and after the
  // real bill shows that the indicator is taken down on both paths.
  fire("openBill", "gone");
  EXPECT_FALSE(contains(html(), "app-full-bill"));
  EXPECT_TRUE(overlays().loadings().empty());

  fire("openBill", billId);
  EXPECT_TRUE(contains(html(), "REF: INV-77"));
  EXPECT_TRUE(overlays().loadings().empty());
  fire("lowerBill");
  EXPECT_TRUE(contains(html(), "bill-sheet client-bill\""));
  fire("closeBillPanel");
  EXPECT_FALSE(contains(html(), "app-full-bill"));
}

TEST_F(ClientsPageTest, TheLockKeepsIdsAndTheUnlockShowsTheCurrentBalance) {
  const std::string id = addClient("Amina", "254712345678", "", {debtTransaction(1000, 1714995000000, "bill-1")});
  // Gives the device an entry for member 0, which is the one looked up below and the one whose
  // offlineData receives the saved state.
  store().updateStoreOfflineSettings([](Json& settings) { settings["admins"] = Json::array({Json{{"id", 0}}}); });
  type("clientSearchTerm", "amina");
  fire("openClient", id);
  fire("toggleSection", "cash");
  type("cash", "250");
  store().corvane.saveUserState();
  app.settle();

  // A copy taken at the time of the lock. It goes on saying that the state is unused after the
  // restore has marked the device's own entry, so it must be marked by hand before it is sent a
  // second time.
  Json entry = *deviceUser(store().storeOfflineSettings, Json(0));
  const Json saved = entry["offlineData"];
  EXPECT_EQ(saved["page"], "/clients");
  EXPECT_EQ(saved["client"], id) << "the id, not a copy";
  EXPECT_EQ(saved["clientSearchTerm"], "amina");
  EXPECT_EQ(saved["searchedClients"], Json::array({id}));
  EXPECT_EQ(saved["cash"], "250");
  EXPECT_EQ(saved["used"], false);
  EXPECT_FALSE(contains(html(), "Balance:")) << "the page starts afresh under the lock";

  // Another device records a payment while this one is locked.
  app.store().update(kClientsCollection, id,
                     {cloud::FieldChange::arrayUnion("transactions", Json::array({Json{{"amount", 400}, {"type", "Pay"}}}))});
  app.settle();
  store().recoverRequestObservable.emit(entry);
  app.settle();
  // The saved state holds the client's id, so the payment of 400 made meanwhile counts: 1000 - 400
  // = 600. The 250 typed before the lock is restored too, and the preview is 600 - 250 = 350.
  EXPECT_TRUE(contains(html(), "<span>Balance:</span><b>600</b>"));
  EXPECT_TRUE(contains(html(), "<span>New Balance:</span><b>350</b>"));
  app.advance(1000);
  EXPECT_EQ(deviceUser(store().storeOfflineSettings, Json(0))->at("offlineData")["used"], true) << "restored once";

  entry["offlineData"]["used"] = true;
  store().recoverRequestObservable.emit(entry);
  app.settle();
  EXPECT_FALSE(contains(html(), "Balance:")) << "a used state is not taken back";
}

TEST_F(ClientsPageTest, TheNewClientsPhoneIsTypedOnTheNumericKeyboard) {
  fire("openAddClient");
  EXPECT_TRUE(opensNumericKeyboard(html(), "data-bind=\"newPhone\"", "tel"));
}

}  // namespace

namespace {

// Reuses the helpers but replaces the whole SetUp, so the page is opened once, with training mode
// on. There are no accounts here, and cash is the one way to pay. The helpers addClient and
// storedClient still use the normal clients collection.
class TrainingClientsPageTest : public ClientsPageTest {
 protected:
  void SetUp() override {
    open("/clients", {{"lockScreen", false}, {"trainingMode", true}}, kOwnerPhone,
         {{"accounts", Json::array()}, {"allowCash", true}});
  }
};

TEST_F(TrainingClientsPageTest, ClientsPaymentsAndBillsComeFromTheTrainingCollections) {
  ASSERT_TRUE(store().isTrainingMode);
  // This client goes to the normal collection and must not appear among the cards. The trainee is
  // therefore added to the training collection by hand, and read back from there below instead of
  // through storedClient.
  addClient("Real Client", "254712345678");
  const std::string billId = app.store().add("training-bills", Json{{"storeID", kStoreId}, {"active", false},
                                                                    {"invoiceNumber", "INV-T1"}, {"cart", Json::array()}});
  const std::string id = app.store().add("training-storeClients",
                                         Json{{"name", "Trainee"}, {"phone", "254700000001"}, {"storeID", kStoreId},
                                              {"transactions", Json::array({debtTransaction(100, 1714995000000, billId)})}});
  app.settle();
  EXPECT_EQ(cards(), std::vector<std::string>{id});

  fire("openClient", id);
  fire("toggleSection", "cash");
  type("cash", "40");
  fire("savePay");
  press("Ok");
  EXPECT_EQ(app.store().get("training-storeClients", id).data()["transactions"].size(), 2u);
  EXPECT_EQ(app.store().query(cloud::Query("training-logs")).size(), 1u);
  EXPECT_TRUE(app.store().query(cloud::Query("logs")).empty());

  fire("openBill", billId);
  EXPECT_TRUE(contains(html(), "REF: INV-T1"));
}

}  // namespace
