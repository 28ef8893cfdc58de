/*
 * Checks how the payments entered for a bill are planned, saved and settled, judged mostly by the
 * documents left in the store. A test stores a bill, may ask planPayments what the entered amounts
 * would come to, then calls savePayments and reads the bill, the items and the client back. The
 * outcome of a save tells whether the bill settled, carries a refusal, or names an excess the
 * cashier must be asked about. The last test instead puts a payment already waiting in the store
 * on a bill through payWithWiredPayment, and leaves the settling to a later savePayments.
 */
#include "ui/sales/settlement.h"

#include "tests/unit/sales/bill_store_fixture.h"
#include "ui/catalogue/stock.h"
#include "ui/sales/clients.h"

namespace vendrika {
namespace {

using testing::orderedLine;

class SettlementTest : public testing::BillStoreTest {
 protected:
  void SetUp() override {
    tracked("soda", 20);
    // The transactions start empty, so a debt found on the client later comes from the test's own
    // save.
    store->set("storeClients", "client-1", {{"name", "Wanjiru"}, {"storeID", "store-1"}, {"transactions", Json::array()}});
  }
  // The amount is text, like the other entered amounts, so planning has to read "100" as the
  // number 100.
  Json account(const char* name, const char* number, std::string amount, std::string id = "") {
    return {{"name", name}, {"number", number}, {"creator", "juma@duka.ke"}, {"amount", amount}, {"transactionID", id}};
  }
  // An open bill of `quantity` sodas at `price`.
  std::string sodaBill(double quantity, double price, Json extra = Json::object()) {
    // Only the id is kept. Tests read the bill again through stored(id), so they see what later
    // saves did to it and not the copy made here.
    return text(storedBill(waiter, Json::array({orderedLine("soda", quantity, price, {{"type", "track stock"}})}), extra),
                "id");
  }
  Json clientDoc() { return store->get("storeClients", "client-1").data(); }
  // Reduces each payment to its name and amount, in recorded order, so that times and creators
  // need not be spelled out. Amounts lose trailing zeros on the way: 3.30 entered in cash reads
  // "cash 3.3".
  static std::vector<std::string> names(const Json& payments) {
    std::vector<std::string> all;
    for (const Json& payment : payments) all.push_back(text(payment, "name") + " " + text(payment, "amount"));
    return all;
  }
};

// What a save does with a bill of 450 (or 3 × 1.10), entered amounts and the role chosen for
// the excess.
TEST_F(SettlementTest, SaveRecordsPaymentsAndSettlesWhenCovered) {
  struct Case {
    const char* name;
    double quantity, price;
    // Filled by position: discount, credit, cash, then the account payments and the client of the
    // credit. Fields left out at the end keep their defaults.
    EnteredPayments entered;
    std::vector<std::string> payments;  // "name amount" in recorded order
    // Signed: what is paid minus the total. 200 on a bill of 450 gives -250 and the bill stays
    // open; zero or more settles it.
    double excess;
    bool settles;
  };
  const Json mpesaAccount = account("Till", "5566", "100", "QX12");
  // Discount and credit only fill what accounts and cash leave unpaid. With 300 in cash on 450, a
  // credit of 1000 is recorded as 150. With 500 in cash nothing is left, so neither the discount
  // of 100 nor the credit of 50 is recorded, and the excess is 50. The 3 × 1.10 case is there
  // because that product is 3.3000000000000003 as a double: compared without rounding, 3.30 would
  // fall short and leave the bill open.
  const std::vector<Case> cases = {
      {"exact cash", 1, 450, {"", "", "450"}, {"cash 450"}, 0, true},
      {"cash with change", 1, 450, {"", "", "500"}, {"cash 500"}, 50, true},
      {"discount then cash, in that order", 1, 450, {"50", "", "400"}, {"discount 50", "cash 400"}, 0, true},
      {"partial payment stays open", 1, 450, {"", "", "200"}, {"cash 200"}, -250, false},
      {"3 x 1.10 paid with 3.30", 3, 1.10, {"", "", "3.30"}, {"cash 3.3"}, 0, true},
      {"account first, then cash", 1, 450, {"", "", "350", Json::array({mpesaAccount})}, {"Till 100", "cash 350"}, 0, true},
      {"credit above the bill is capped", 1, 450, {"", "1000", "", Json::array(), {{"id", "client-1"}}}, {"credit 450"}, 0, true},
      {"discount above the bill is capped", 1, 450, {"900", "", ""}, {"discount 450"}, 0, true},
      {"credit fills what cash leaves", 1, 450, {"", "1000", "300", Json::array(), {{"id", "client-1"}}}, {"cash 300", "credit 150"}, 0, true},
      {"cash covering it leaves no room for credit", 1, 450, {"100", "50", "500", Json::array(), {{"id", "client-1"}}}, {"cash 500"}, 50, true},
      {"text that is no amount pays nothing", 1, 450, {"-5", "", "abc"}, {}, -450, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new bill for each case, since payments already on a bill would count towards the next
    // case.
    const std::string id = sodaBill(c.quantity, c.price);
    // Planned from the bill before the save, so the same list of payments is expected twice: from
    // the plan, and from the stored bill afterwards.
    const PaymentPlan plan = planPayments(stored(id), c.entered, waiter, now);
    EXPECT_EQ(names(plan.payments), c.payments);
    // Compared without a tolerance, so the excess must come out as exactly 0 in the 3 × 1.10 case
    // too.
    EXPECT_EQ(plan.excess, c.excess);

    // A positive excess has to be handed over with its role, or the save would ask about it
    // instead of settling. With nothing left over, or too little paid, there is nothing to hand
    // out.
    const auto handed = c.excess > 0 ? std::optional(HandedExcess{DebitRole::Change, c.excess}) : std::nullopt;
    const SaveOutcome outcome = savePayments(*store, waiter, id, c.entered, handed);
    ASSERT_FALSE(outcome.refusal) << outcome.refusal->message;
    const Json bill = stored(id);
    EXPECT_EQ(names(bill["payments"]), c.payments);
    EXPECT_EQ(flag(bill, "active"), !c.settles);
    EXPECT_EQ(outcome.settled, c.settles);
    // The closing time is written only by the save that settles; a partial payment must not leave
    // one behind.
    EXPECT_EQ(bill.contains("closingTime"), c.settles);
    EXPECT_EQ(bill["debits"].size(), c.excess > 0 ? 1u : 0u);
  }
}

TEST_F(SettlementTest, SettlingRecordsSaleEntriesAndTheClientsDebtTogether) {
  Json vase = {{"id", "vase"}, {"name", "Vase"}, {"storeID", "store-1"}, {"type", "individual item"}, {"active", true}};
  store->set("items", "vase", vase);
  // The total is 2 × 100 + 250 + 50 = 500. Each line ends differently at settlement: the soda gets
  // a sale entry, the vase is made inactive because it is a single piece, and the cake is reported
  // as skipped under the name given on its line.
  const std::string id = text(storedBill(waiter, Json::array({orderedLine("soda", 2, 100, {{"type", "track stock"}}),
                                                              orderedLine("vase", 1, 250, {{"type", "individual item"}}),
                                                              orderedLine("cake", 1, 50, {{"name", "Cake"}})})),
                              "id");
  // 500 owed: 350 in cash, the rest on credit.
  const EnteredPayments entered{"", "500", "350", Json::array(), {{"id", "client-1"}}};
  // The credit of 500 is cut to the 150 that cash leaves. The excess is then 0, so no role has to
  // be handed over.
  const SaveOutcome outcome = savePayments(*store, waiter, id, entered, std::nullopt);
  ASSERT_FALSE(outcome.refusal);
  const Json bill = stored(id);
  EXPECT_EQ(names(bill["payments"]), (std::vector<std::string>{"cash 350", "credit 150"}));
  EXPECT_EQ(bill["debits"], Json::array());
  EXPECT_EQ(bill["closingTime"], now);
  EXPECT_EQ(outcome.skipped, std::vector<std::string>{"Cake"}) << "an item deleted meanwhile does not stop the sale";
  // One entry for the whole line, with its quantity of 2, and the bill's id as the link back to
  // the sale.
  EXPECT_EQ(store->get("items", "soda").data()["sales"], (Json{{{"quantity", 2}, {"time", now}, {"saleID", id}}}));
  EXPECT_EQ(store->get("items", "vase").data()["active"], false);
  EXPECT_EQ(clientDoc()["transactions"], Json::array({debtTransaction(150, now, id)}));
  EXPECT_EQ(clientBalance(clientDoc()), 150);
  // Payment 1 is the credit. It and the client's debt must carry the same time, as two records of
  // one event.
  EXPECT_EQ(bill["payments"][1]["time"], clientDoc()["transactions"][0]["time"]);
}

TEST_F(SettlementTest, ExcessIsChangeOrTip) {
  for (DebitRole role : {DebitRole::Change, DebitRole::Tip}) {
    // The save closes the bill, so each role needs a bill of its own. The role changes only the
    // debit; both settle the bill.
    const std::string id = sodaBill(1, 450);
    ASSERT_FALSE(savePayments(*store, waiter, id, {"", "", "500"}, HandedExcess{role, 50}).refusal);
    EXPECT_EQ(stored(id)["debits"], Json::array({billDebit(50, role, now)}));
    EXPECT_FALSE(flag(stored(id), "active"));
  }
}

TEST_F(SettlementTest, EarlierPaymentsCountAndNoSaveOverwritesAnother) {
  const std::string id = sodaBill(1, 450);
  ASSERT_FALSE(savePayments(*store, waiter, id, {"", "", "200"}, std::nullopt).refusal);
  // Another device takes 100 on an account meanwhile; this device's copy still shows 200 paid.
  ASSERT_FALSE(savePayments(*store, supervisor, id, {"", "", "", Json::array({account("Bank", "01", "100")})},
                            std::nullopt).refusal);
  // The plan counts what both devices stored: 200 + 100 + 150 = 450. With this device's 200 alone
  // it would come to -100.
  EXPECT_EQ(planPayments(stored(id), {"", "", "150"}, waiter, now).excess, 0);
  ASSERT_FALSE(savePayments(*store, waiter, id, {"", "", "150"}, std::nullopt).refusal);
  EXPECT_EQ(names(stored(id)["payments"]), (std::vector<std::string>{"cash 200", "Bank 100", "cash 150"}));
  EXPECT_FALSE(flag(stored(id), "active"));

  // A second device settling the same bill is told, and nothing is recorded twice.
  const SaveOutcome late = savePayments(*store, supervisor, id, {"", "", "450"}, HandedExcess{DebitRole::Change, 450});
  ASSERT_TRUE(late.refusal);
  EXPECT_EQ(late.refusal->message, "This bill is already settled or no longer open");
  EXPECT_EQ(stored(id)["payments"].size(), 3u);
  // A second settlement would have added another sale entry to the soda.
  EXPECT_EQ(store->get("items", "soda").data()["sales"].size(), 1u);
}

TEST_F(SettlementTest, RefusedSavesWriteNothing) {
  const std::string id = sodaBill(1, 450);
  // All cases share this one bill. That works only because a refused save leaves it open and
  // unchanged, which the comparison with this copy checks after each case.
  const Json before = stored(id);
  struct Case {
    const char* name;
    EnteredPayments entered;
    std::optional<HandedExcess> handed;
    const char* message;
  };
  // In the first case 450 in cash covers the bill exactly, so handing out 50 no longer matches any
  // excess. In the last, "1e12" is read as a number and meets the upper limit, unlike "abc", which
  // simply pays nothing.
  const std::vector<Case> cases = {
      {"change for an excess that is gone", {"", "", "450"}, HandedExcess{DebitRole::Change, 50},
       "The bill changed meanwhile; check the payments and save again"},
      {"credit without a client", {"", "100", ""}, std::nullopt, "Select the client for the credit first"},
      {"credit to a client that is gone", {"", "100", "", Json::array(), {{"id", "gone"}}}, std::nullopt,
       "The client of the credit is no longer in the store"},
      {"cash no till takes", {"", "", "1e12"}, std::nullopt, "Enter an amount of at most 100,000,000 Ksh"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SaveOutcome outcome = savePayments(*store, waiter, id, c.entered, c.handed);
    ASSERT_TRUE(outcome.refusal);
    EXPECT_EQ(outcome.refusal->message, c.message);
    EXPECT_EQ(stored(id), before);
  }
}

// The cashier is asked about the excess of the bill as it was; when it changed before the save
// (a line added or a payment taken on another device), nothing is written and the save asks
// again with the figure it would hand out now.
TEST_F(SettlementTest, ChangeAndTipAreTheExcessTheCashierWasAskedAbout) {
  const std::string id = sodaBill(1, 380);
  const EnteredPayments fiveHundred{"", "", "500"};
  EXPECT_EQ(planPayments(stored(id), fiveHundred, waiter, now).excess, 120);
  // Asked about 120; meanwhile another device adds a soda of 100.
  store->update("bills", id, {cloud::FieldChange::arrayUnion("cart", {orderedLine("soda", 1, 100)})});
  const Json before = stored(id);
  // Tried with the outdated answer of 120 and with no answer at all. Both must lead to the same
  // question about 20.
  for (const std::optional<HandedExcess>& handed :
       {std::optional(HandedExcess{DebitRole::Change, 120}), std::optional<HandedExcess>()}) {
    const SaveOutcome outcome = savePayments(*store, waiter, id, fiveHundred, handed);
    ASSERT_TRUE(outcome.askExcess);
    EXPECT_EQ(*outcome.askExcess, 20);
    EXPECT_EQ(stored(id), before) << "nothing recorded";
  }
  // Accepted now, because the figure handed over equals the excess of the bill as stored.
  ASSERT_FALSE(savePayments(*store, waiter, id, fiveHundred, HandedExcess{DebitRole::Change, 20}).refusal);
  EXPECT_EQ(stored(id)["debits"], Json::array({billDebit(20, DebitRole::Change, now)}));
}

// Who may take a payment, and how, as the store holds it at the save, whatever the device drew.
TEST_F(SettlementTest, RightsAndWaysOfPayingAreCheckedAsStored) {
  // The cases keep pointers into this string, so it has to outlive them.
  const std::string noRights = "You Don't have permission to perform this action";
  struct Case {
    const char* name;
    // Runs after the bill is stored and before the save, as a change made on another device would.
    std::function<void()> meanwhile;
    const ActingContext* member;
    EnteredPayments entered;
    const char* message;
  };
  // Each case about a store switch enters only the way of paying it switches off, so no other
  // switch can be what refuses it.
  const std::vector<Case> cases = {
      {"the right to receive payments taken away", [&] { storeMember(waiter, [](Json& r) { r["roles"]["receivePayments"] = false; }); },
       &waiter, {"", "", "100"}, noRights.c_str()},
      {"a member removed from the store", [&] {
         Json members = store->get("storesAdmins", "store-1").data();
         members["adminsDetails"].erase(0);
         store->set("storesAdmins", "store-1", members);
       }, &waiter, {"", "", "100"}, noRights.c_str()},
      {"another member's bill, not a supervisor", [&] { storeMember(supervisor, [](Json& r) { r["roles"]["supervisor"] = false; }); },
       &supervisor, {"", "", "100"}, noRights.c_str()},
      {"a discount where the store gives none", [&] { storeSwitch("allowTotalDiscount", false); }, &waiter, {"100", "", ""},
       "This store does not take discounts"},
      {"credit where the store gives none", [&] { storeSwitch("allowCredit", false); }, &waiter,
       {"", "100", "", Json::array(), {{"id", "client-1"}}}, "This store does not sell on credit"},
      {"cash where the store takes none", [&] { storeSwitch("allowCash", false); }, &waiter, {"", "", "100"},
       "This store does not take cash"},
  };
  const Json members = store->get("storesAdmins", "store-1").data();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts the member list back, or a right or member removed by one case would still be missing
    // in the next.
    store->set("storesAdmins", "store-1", members);
    // The bill is made as the waiter, which is what makes it another member's bill when the
    // supervisor pays.
    const std::string id = sodaBill(1, 450);
    const Json before = stored(id);
    c.meanwhile();
    const SaveOutcome outcome = savePayments(*store, *c.member, id, c.entered, std::nullopt);
    ASSERT_TRUE(outcome.refusal);
    EXPECT_EQ(outcome.refusal->message, c.message);
    EXPECT_EQ(stored(id), before);
  }
}

// A bill whose total is beyond whole cents (a line stored before quantities were bounded) is
// never settled with nothing paid.
TEST_F(SettlementTest, ABillBeyondAnyTotalIsNotSettled) {
  // 1e16 × 50 is 5e17, far above 2^53 (about 9e15), where a double can no longer tell neighbouring
  // whole numbers apart, let alone cents.
  const std::string id = sodaBill(1e16, 50);
  const SaveOutcome outcome = savePayments(*store, waiter, id, {}, std::nullopt);
  ASSERT_TRUE(outcome.refusal);
  EXPECT_TRUE(flag(stored(id), "active"));
}

TEST_F(SettlementTest, WiredPaymentIsAppliedOnceAndOnlyToAnOpenBill) {
  store->set("stkToolDirectPays", "QK1",
             {{"storeID", "store-1"}, {"used", false}, {"TransID", "QK1"}, {"TransAmount", "1000.00"},
              {"BusinessShortCode", "174379"}, {"TransactionType", "Pay Bill"}, {"FirstName", "Otieno"}});
  const std::string first = sodaBill(1, 800);
  const std::string second = sodaBill(1, 800);

  // An empty result means the payment was applied; otherwise it holds the message to show.
  ASSERT_FALSE(payWithWiredPayment(*store, waiter, first, "QK1"));
  const Json payment = stored(first)["payments"][0];
  EXPECT_EQ(payment, billPayment("Pay Bill", "174379", 1000, now, waiter, "QK1")) << "the decimal text is a number";
  const Json wired = store->get("stkToolDirectPays", "QK1").data();
  EXPECT_EQ(wired["used"], true);
  // The bill's id and invoice number are written on the payment, so it can be traced to the bill
  // that used it.
  EXPECT_EQ(wired["billID"], first);
  EXPECT_EQ(wired["invoiceNumber"], stored(first)["invoiceNumber"]);

  // The other device's tap on the same payment finds it used.
  const auto again = payWithWiredPayment(*store, supervisor, second, "QK1");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->header, "The Bill already used");
  EXPECT_EQ(stored(second)["payments"], Json::array());

  // Then the excess of 200 is settled as change.
  EXPECT_EQ(planPayments(stored(first), {}, waiter, now).excess, 200);
  ASSERT_FALSE(savePayments(*store, waiter, first, {}, HandedExcess{DebitRole::Change, 200}).refusal);
  EXPECT_EQ(stored(first)["debits"], Json::array({billDebit(200, DebitRole::Change, now)}));

  ActingContext training = waiter;
  // The second bill is still open and QK2 unused, so training mode is the reason for the refusal.
  // The payment must stay unused for a real bill.
  training.isTrainingMode = true;
  store->set("stkToolDirectPays", "QK2", {{"storeID", "store-1"}, {"used", false}, {"TransAmount", 5}});
  EXPECT_TRUE(payWithWiredPayment(*store, training, second, "QK2"));
  EXPECT_EQ(store->get("stkToolDirectPays", "QK2").data()["used"], false);
}

}  // namespace
}  // namespace vendrika
