// Taking payment in the bill panel as the cashier does it: the alerts in their order (save Pay,
// the excess question), change, tip and cancel, credit to a client picked or added in the client
// dialog, a wired M-Pesa payment applied from its dialog, and who may take payments at all.
#include "tests/ui/app_root_page.h"
#include "ui/sales/bill.h"
#include "ui/sales/clients.h"

#include <gtest/gtest.h>

using namespace vendrika;
using namespace vendrika::testing;

namespace {

// Each test drives the bill panel through a running page session: fire, type and press send events
// as the cashier's taps would, and the checks read the alerts shown, the rendered HTML, the URL
// and the stored bill. SetUp signs in and adds the tea that openBill puts in the cart, and
// openBill sets the billId that bill() reads. Typed amounts go through savePayments, then the save
// Pay alert and, when they exceed the balance, the excess question; a wired payment is applied
// from its own dialog instead.
constexpr const char* kBill = "root/sale/bill";
constexpr const char* kPanel = "root/sale/bill/payment-panel";
// A path names a component by its place in the tree, so this one extends the panel's path, which
// extends the bill's.
constexpr const char* kPanelDialog = "root/sale/bill/payment-panel/payment-dialog";

class PaymentPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    owner = &startAppRoot(app, "/sale", 1280);
    signInToStore(app, *owner);
    // The account sits at index 0, which is where the section account0 and the fields
    // account0amount and account0transactionID used by the tests come from.
    app.store().update("storesAdmins", kStoreId,
                       {cloud::FieldChange::set("allowCash", true), cloud::FieldChange::set("allowCredit", true),
                        cloud::FieldChange::set("allowTotalDiscount", true),
                        cloud::FieldChange::set("accounts", Json::array({Json{{"name", "Equity"}, {"number", "0112"}}}))});
    setRoles(Json{{"sale", true}, {"receivePayments", true}});
    tea = app.store().add("items", Json{{"storeID", kStoreId}, {"active", true}, {"name", "Tea"},
                                        {"type", "not tracked"}, {"markedPrice", 50}});
    app.settle();
  }

  // The signed-in member's rights; `owner` holds every right.
  void setRoles(Json roles, bool owner = true) {
    // The list of members is written back as a whole, so it is read first and only its first entry
    // is changed; the other details of that member stay as they were.
    Json admins = app.store().get("storesAdmins", kStoreId).data()["adminsDetails"];
    admins[0]["roles"] = std::move(roles);
    // This is the parameter, which hides the fixture's AppRoot pointer of the same name.
    admins[0]["owner"] = owner;
    app.store().update("storesAdmins", kStoreId, {cloud::FieldChange::set("adminsDetails", admins)});
    app.settle();
  }
  // An open bill of the owner for `quantity` teas at 50, opened in the panel.
  std::string openBill(double quantity) {
    // The page selects a bill by its invoice number, so a test that opens two needs two numbers:
    // INV1, then INV2. The count starts again with each test, as each gets a new fixture.
    const std::string invoice = "INV" + std::to_string(++bills);
    // With no payments or debits yet, the balance is the quantity times 50: 9 teas owe 450.
    billId = app.store().add(
        "bills", Json{{"storeID", kStoreId}, {"active", true}, {"invoiceNumber", invoice}, {"tableOwner", kOwnerEmail},
                      {"created", {{"time", 1765000000000}}}, {"payments", Json::array()}, {"debits", Json::array()},
                      {"cart", Json::array({Json{{"id", tea}, {"name", "Tea"}, {"orderQuantity", quantity},
                                                 {"sellingPrice", 50}, {"type", "not tracked"}}})}});
    // The page has to hear of the new bill before it can be selected by its number.
    app.settle();
    fire("root/sale", "selectBill", invoice);
    return billId;
  }
  // Renders, fires, then settles, so that a check after the call sees the finished result.
  void fire(const std::string& component, const std::string& handler, const std::string& arg = "") {
    runtime::Event event;
    event.arg = arg;
    app.session.html();  // what the user sees is what they tap
    app.session.fireOn(component, handler, event);
    app.settle();
  }
  // Sets a bound field as typing would: the handler's name is derived from the field's, and the
  // text travels in the event's value, not its arg.
  void type(const std::string& component, const std::string& field, const std::string& value) {
    runtime::Event event;
    event.value = value;
    app.session.html();
    app.session.fireOn(component, runtime::bindingHandler(field), event);
    app.settle();
  }
  // The header (and message) of each alert pressed, in order, with the button pressed.
  void press(const std::string& expectedHeader, const std::string& button) {
    // A failed ASSERT leaves only this helper and the test goes on, but it keeps back() below from
    // being called on an empty list.
    ASSERT_FALSE(overlays().alerts().empty()) << "expected " << expectedHeader;
    EXPECT_EQ(overlays().alerts().back().options.header, expectedHeader);
    overlays().pressAlertButton(button);
    app.settle();
  }
  // Picks a radio choice and then confirms it with OK. An alert must already be open, as its
  // header is read here; that header is also what press compares with, so tests check the figure
  // in it themselves beforehand.
  void chooseExcess(const std::string& choice) {
    app.session.fireOn("overlays", "alertRadio", [&] {
      runtime::Event event;
      event.arg = choice;
      return event;
    }());
    press(overlays().alerts().back().options.header, "OK");
  }
  // Reads the store anew on each call, so a check after a step sees what that step wrote.
  Json bill() { return app.store().get("bills", billId).data(); }
  runtime::Overlays& overlays() { return app.session.overlays(); }

  AppFixture app;
  shell::AppRoot* owner = nullptr;
  std::string tea, billId;
  int bills = 0;
};

}  // namespace

// 500 in cash against 450 leaves a balance of -50.00 and an excess of 50. Choosing tip settles the
// bill and records that 50 as a debit with the role tip, beside the cash payment.
TEST_F(PaymentPanelTest, CashAboveTheTotalAsksSavePayThenChangeOrTipAndSettles) {
  openBill(9);  // 450
  fire(kBill, "processPaymentReq");
  EXPECT_EQ(app.session.url().find("processPaymentReq=true") != std::string::npos, true);
  fire(kPanel, "toggleSection", "cash");
  type(kPanel, "cash", "500");
  EXPECT_TRUE(contains(app.session.html(), "-50.00")) << "the balance counts what is entered";
  fire(kBill, "savePayments");
  press("save Pay", "Ok");
  ASSERT_FALSE(overlays().alerts().empty());
  EXPECT_EQ(overlays().alerts().back().options.header, "paid excess 50");
  EXPECT_EQ(overlays().alerts().back().options.message, "Kindly select action to continue");
  // A tap outside must not close the question, because the save is still waiting for a choice.
  EXPECT_FALSE(overlays().alerts().back().options.backdropDismiss);
  chooseExcess("tip");
  EXPECT_EQ(bill()["active"], false);
  EXPECT_EQ(bill()["debits"][0]["role"], "tip");
  EXPECT_EQ(bill()["debits"][0]["amount"], 50);
  EXPECT_EQ(bill()["payments"][0]["name"], "cash");
  // Settling also records the sale on the item itself, with the quantity from the cart line.
  EXPECT_EQ(app.store().get("items", tea).data()["sales"][0]["quantity"], 9);
  EXPECT_EQ(app.session.url().find("processPaymentReq"), std::string::npos) << "the panel closed";
}

// Cancelling the question about 600 - 450 = 150 leaves the bill without payments and the panel
// open, so the second half goes on in the same panel with a payment below the balance.
TEST_F(PaymentPanelTest, CancelOnTheExcessQuestionSavesNothingAndPartialPaymentKeepsTheBillOpen) {
  openBill(9);
  fire(kBill, "processPaymentReq");
  fire(kPanel, "toggleSection", "cash");
  type(kPanel, "cash", "600");
  fire(kBill, "savePayments");
  press("save Pay", "Ok");
  chooseExcess("cancel");
  EXPECT_EQ(bill()["payments"], Json::array());

  // Emptied so that the 200 entered next is the only amount saved.
  type(kPanel, "cash", "");
  fire(kPanel, "toggleSection", "account0");
  type(kPanel, "account0amount", "200");
  type(kPanel, "account0transactionID", "EQ77");
  fire(kBill, "savePayments");
  press("save Pay", "Ok");
  // 200 is less than the 450 owed, so there is no excess to ask about; the bill stays open with
  // 250 left.
  EXPECT_TRUE(overlays().alerts().empty());
  EXPECT_EQ(bill()["active"], true);
  ASSERT_EQ(bill()["payments"].size(), 1u);
  EXPECT_EQ(bill()["payments"][0]["name"], "Equity");
  EXPECT_EQ(bill()["payments"][0]["transactionID"], "EQ77");
  EXPECT_TRUE(contains(app.session.html(), "250.00")) << "the balance left";
}

TEST_F(PaymentPanelTest, CreditGoesToAClientAddedInTheDialogAndIsCappedAtTheBalance) {
  openBill(9);
  fire(kBill, "processPaymentReq");
  fire(kPanel, "openClients");
  EXPECT_TRUE(contains(app.session.html(), " Select or add client info "));
  fire(kPanelDialog, "addClient");
  type(kPanelDialog, "name", "Achieng");
  fire(kPanelDialog, "saveClient");
  // The save is refused but the form stays, so the phone can be typed next and the same client
  // saved.
  EXPECT_EQ(overlays().toasts().back().options.message, "Missing phone number!");
  type(kPanelDialog, "phone", "0712345678");
  fire(kPanelDialog, "saveClient");
  // Saving the client does not end the step: selectClient is fired as well before the bill is
  // checked for the client's name.
  fire(kPanelDialog, "selectClient");
  EXPECT_EQ(text(bill(), "clientName"), "Achieng");
  type(kPanel, "credit", "1000");  // more than the 450 owed
  fire(kBill, "savePayments");
  press("save Pay", "Ok");
  EXPECT_TRUE(overlays().alerts().empty()) << "credit makes no change";
  EXPECT_EQ(bill()["active"], false);
  // Credit is money owed, so the 1000 typed is cut to the balance of 450 instead of leaving 550 as
  // an excess.
  EXPECT_EQ(bill()["payments"][0]["amount"], 450);
  const auto clients = app.store().query(cloud::Query("storeClients"));
  ASSERT_EQ(clients.size(), 1u);
  // The leading 0 of the number typed is replaced by 254: 0712345678 becomes 254712345678.
  EXPECT_EQ(clients[0].data()["phone"], "254712345678");
  // The client now owes what the bill recorded as credit, not the figure typed.
  EXPECT_EQ(clientBalance(clients[0].data()), 450);
}

// The 1000.00 received is more than the 16 x 50 = 800 owed, so 200 is recorded as change. There is
// no savePayments here: agreeing to use the payment applies it and leads straight to the excess
// question.
TEST_F(PaymentPanelTest, AWiredPaymentIsAppliedAfterUseThisBillAndItsExcessIsChange) {
  app.store().set("stkToolDirectPays", "QK1",
                  {{"storeID", kStoreId}, {"used", false}, {"TransID", "QK1"}, {"TransAmount", "1000.00"},
                   {"TransTime", "20261215101500"}, {"BusinessShortCode", "174379"}, {"TransactionType", "Pay Bill"},
                   {"FirstName", "Otieno"}, {"MSISDN", "254722000111"}});
  openBill(16);  // 800
  fire(kBill, "processPaymentReq");
  EXPECT_TRUE(contains(app.session.html(), " Wired Payments "));
  fire(kPanel, "openWiredPayments");
  EXPECT_TRUE(contains(app.session.html(), "QK1, 174379 has received ksh 1000.00 from Otieno 254722000111"));
  fire(kPanelDialog, "useWiredPay", "QK1");
  press("Use this Bill?", "okay");
  ASSERT_FALSE(overlays().alerts().empty());
  EXPECT_EQ(overlays().alerts().back().options.header, "paid excess 200");
  chooseExcess("change");
  EXPECT_EQ(bill()["active"], false);
  EXPECT_EQ(bill()["payments"][0]["transactionID"], "QK1");
  EXPECT_EQ(bill()["debits"][0]["amount"], 200);
  // The payment's own record is marked as used along with the bill, so both have to be written.
  EXPECT_EQ(app.store().get("stkToolDirectPays", "QK1").data()["used"], true);
}

// Goes through three cases: an owner, a member who is not an owner but has the right, and one
// without it. The last loses both the button and the handler behind it.
TEST_F(PaymentPanelTest, OnlyMembersWhoReceivePaymentsGetPayments) {
  openBill(1);
  EXPECT_TRUE(contains(app.session.html(), "Get Payments"));
  setRoles(Json{{"sale", true}, {"receivePayments", true}}, false);
  EXPECT_TRUE(contains(app.session.html(), "Get Payments"));
  setRoles(Json{{"sale", true}, {"receivePayments", false}}, false);
  EXPECT_FALSE(contains(app.session.html(), "Get Payments"));
  EXPECT_THROW(fire(kBill, "processPaymentReq"), std::exception) << "a control not shown cannot be fired";
}

TEST_F(PaymentPanelTest, PickingAnotherLineEndsPaymentTaking) {
  openBill(1);
  fire(kBill, "processPaymentReq");
  EXPECT_TRUE(contains(app.session.html(), "Payment Options"));
  // Put straight into the page's store rather than through a tap, so the session is not told of it
  // and has to be invalidated before the next render.
  owner->store().unsavedItems = Json::array({Json{{"id", tea}, {"name", "Tea"}, {"orderQuantity", 1}, {"sellingPrice", 50}}});
  app.session.session().invalidate();
  const std::string html = app.session.html();
  EXPECT_FALSE(contains(html, "Payment Options"));
  EXPECT_TRUE(contains(html, "Confirm"));
  EXPECT_EQ(app.session.url().find("processPaymentReq"), std::string::npos);
}

// What the cashier is asked and what is recorded follow the bill as stored, even when this
// device's copy of it is a moment behind another device's write.
TEST_F(PaymentPanelTest, TheExcessAskedIsTheExcessRecordedAndASettledBillIsNotAskedAbout) {
  // Follows one excess through a change of the cart: 500 - 450 = 50 is asked about first, then 500
  // - 480 = 20 once the other tea is added.
  openBill(9);  // 450
  fire(kBill, "processPaymentReq");
  fire(kPanel, "toggleSection", "cash");
  type(kPanel, "cash", "500");
  fire(kBill, "savePayments");
  press("save Pay", "Ok");
  EXPECT_EQ(overlays().alerts().back().options.header, "paid excess 50");
  // Another device adds a tea of 30 while the question is open: the change is 20 now.
  Json cart = bill()["cart"];
  cart.push_back(Json{{"id", tea}, {"name", "Tea"}, {"orderQuantity", 1}, {"sellingPrice", 30}, {"type", "not tracked"}});
  // Not settled here, so the choice is made while the page may still hold the old cart.
  app.store().update("bills", billId, {cloud::FieldChange::set("cart", cart)});
  chooseExcess("change");
  ASSERT_FALSE(overlays().alerts().empty());
  EXPECT_EQ(overlays().alerts().back().options.header, "paid excess 20") << "asked again with the new figure";
  // The first answer was given for 50, so it saves nothing; the bill is settled only by the answer
  // to the question about 20.
  EXPECT_EQ(bill()["active"], true);
  chooseExcess("change");
  EXPECT_EQ(bill()["active"], false);
  // The time of the debit cannot be known beforehand, so it is taken from the stored one. The
  // comparison still covers the amount, the role and that there is just one debit.
  EXPECT_EQ(bill()["debits"], Json::array({billDebit(20, DebitRole::Change, num(bill()["debits"][0], "time"))}));

  // A bill another device settled a moment ago (this device has not heard yet) is not asked about.
  fire("root/sale", "closeBill");
  openBill(9);
  fire(kBill, "processPaymentReq");
  fire(kPanel, "toggleSection", "cash");
  type(kPanel, "cash", "500");
  app.store().update("bills", billId, {cloud::FieldChange::set("active", false)});
  // Fired directly because fire() would settle afterwards, and the page could then hear of the
  // other device's write before save Pay is answered.
  app.session.fireOn(kBill, "savePayments", {});
  press("save Pay", "Ok");
  ASSERT_FALSE(overlays().alerts().empty());
  EXPECT_EQ(overlays().alerts().back().options.message, "This bill is already settled or no longer open");
  // The 500 typed was not added to a bill that had been closed without it.
  EXPECT_EQ(bill()["payments"], Json::array());
}

// Enter in an amount field saves only from a field on screen, and a discount is recorded only
// where the store gives discounts, whatever a crafted event names.
TEST_F(PaymentPanelTest, ACraftedEnterRecordsNoDiscountWhereTheStoreGivesNone) {
  // SetUp allows discounts, so this has to be turned off before the bill is opened.
  app.store().update("storesAdmins", kStoreId, {cloud::FieldChange::set("allowTotalDiscount", false)});
  openBill(9);
  fire(kBill, "processPaymentReq");
  fire(kPanel, "toggleSection", "cash");
  // The event names the discount although only the cash section was opened, and its 450 would
  // cover the whole bill if it were accepted.
  runtime::Event crafted;
  crafted.key = "Enter";
  crafted.arg = "discount";
  crafted.value = "450";
  app.session.html();
  app.session.fireOn(kPanel, "saveOnEnter", crafted);
  app.settle();
  while (!overlays().alerts().empty()) press(overlays().alerts().back().options.header, "Ok");
  // Checked only after each alert that came up was answered Ok, so a discount cannot still be
  // waiting for a confirmation.
  EXPECT_EQ(bill()["active"], true);
  EXPECT_EQ(bill()["payments"], Json::array());
}

// No client is saved: opening the form is enough, as the check reads the input bound to phone in
// the rendered page.
TEST_F(PaymentPanelTest, AClientsPhoneIsTypedOnTheNumericKeyboard) {
  openBill(9);
  fire(kBill, "processPaymentReq");
  fire(kPanel, "openClients");
  fire(kPanelDialog, "addClient");
  EXPECT_TRUE(opensNumericKeyboard(app.session.html(), "data-bind=\"phone\"", "tel"));
}
