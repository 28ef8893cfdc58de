/*
 * Checks how open bills are joined into one, how repeated lines of a bill are folded together, and
 * how a bill is split by quantities or, when it was combined, back into the bills it came from.
 * Each test stores its bills first, runs the operation as a given member, then reads the records
 * back from the store. genCombinedBills and genSplitBIll are given no store and answer with a
 * preview or a refusal; saveCombinedBills and confirmSplit are given one and write. Several tests
 * change the store between taking a copy of a bill and using it, as another device would.
 */
#include "ui/sales/bill_merging.h"

#include "tests/unit/sales/bill_store_fixture.h"
#include "ui/common/bill_lines.h"
#include "ui/sales/bill_operations.h"

#include <set>

namespace vendrika {
namespace {

using testing::link;
using testing::orderedLine;

// Two calls differ in quantity alone, which is what lets merging fold them into one line: tea(2)
// and tea(1) become tea(3).
Json tea(double quantity) { return orderedLine("tea", quantity, 50); }
Json bread(double quantity) { return orderedLine("bread", quantity, 40); }
// The time is fixed, so a payment read back from the store compares equal to a freshly built one.
Json payment(double amount) { return {{"name", "cash"}, {"number", ""}, {"amount", amount}, {"time", 1}}; }

class BillMergingTest : public testing::BillStoreTest {
 protected:
  // Shows which bills are still open by the reference a member sees, so a test can tell that the
  // source bills have left the list and one new bill has come.
  std::vector<std::string> openInvoices() {
    std::vector<std::string> numbers;
    for (const Json& bill : openBills()) numbers.push_back(text(bill, "invoiceNumber"));
    return numbers;
  }
};

// The carts add up to tea 2 + 1 = 3 and bread 1. The payment and the debit sit on different bills,
// so each must be carried over from its own source.
TEST_F(BillMergingTest, CombinedBillCarriesTheLinesPaymentsAndTablesOfItsBills) {
  const Json a = storedBill(waiter, {tea(2)}, {{"tableNo", "4"}, {"payments", {payment(60)}}, {"clientName", "Wanjiru"}});
  const Json b = storedBill(waiter, {tea(1), bread(1)},
                            {{"tableNo", "5"}, {"debits", {{{"amount", 10}, {"role", "change"}, {"time", 1}}}}});
  // The preview works from the bills handed in and leaves the store alone, so both bills are still
  // there for the save below.
  const CombinePreview preview = genCombinedBills(supervisor, {a, b}, openBills());
  ASSERT_FALSE(preview.refusal);
  EXPECT_EQ(preview.newBill["cart"], (Json{tea(3), bread(1)}));

  const CombineResult result = saveCombinedBills(*store, supervisor, {a, b});
  ASSERT_FALSE(result.refusal);
  // The one open reference is the new bill's: both sources left the open list in the same
  // operation.
  EXPECT_EQ(openInvoices(), std::vector<std::string>{text(result.bill, "invoiceNumber")});
  const Json combined = stored(text(result.bill, "id"));
  EXPECT_EQ(combined, result.bill);
  EXPECT_EQ(combined["cart"], (Json{tea(3), bread(1)}));
  EXPECT_EQ(combined["payments"], (Json{payment(60)})) << "a part-paid table is not charged again";
  EXPECT_EQ(combined["debits"].size(), 1u);
  EXPECT_EQ(combined["tableNo"], "4, 5");
  EXPECT_EQ(combined["clientName"], "Wanjiru");
  EXPECT_EQ(combined["isCombined"], true);
  EXPECT_EQ(combined["tableOwner"], "juma@duka.ke");
  // The sources are kept whole inside the combined bill, payments included; splitting it later
  // restores them from here.
  EXPECT_EQ(combined["combinedBills"], (Json{a, b})) << "no bill of its own for the combining supervisor";
  EXPECT_EQ(logActions(), (std::vector<std::string>{"Archived unsettled bill", "Archived unsettled bill"}));
  // Gathered in a set because the two logs may be read back in either order.
  std::set<std::string> details;
  for (const Json& log : all("logs")) details.insert(text(log["theLog"], "details"));
  EXPECT_EQ(details, (std::set<std::string>{text(a, "invoiceNumber") + " Billed combined to " + text(combined, "invoiceNumber"),
                                            text(b, "invoiceNumber") + " Billed combined to " + text(combined, "invoiceNumber")}));
}

// Fries and rice are one dish at one price and differ only in the chosen side, so they must stay
// two lines. The second combine takes in a bill that is itself combined: its list of sources is a,
// b and d, not c and d, so sources never nest in this case.
TEST_F(BillMergingTest, CombiningAgainKeepsTheFirstBillsAndDifferentOrdersApart) {
  Json fries = orderedLine("dish", 1, 300, {{"linkedOptions", {{{"name", "Side"}, {"selected", link("fries", 1)}}}}});
  Json rice = fries;
  rice["linkedOptions"][0]["selected"] = link("rice", 1);
  const Json a = storedBill(waiter, {fries});
  const Json b = storedBill(waiter, {rice});
  const Json c = saveCombinedBills(*store, waiter, {a, b}).bill;
  const Json d = storedBill(waiter, {fries});
  const Json again = saveCombinedBills(*store, waiter, {c, d}).bill;
  // One portion of fries comes from the combined bill and one from d, giving 2; the rice line is
  // untouched.
  Json twoFries = fries;
  twoFries["orderQuantity"] = 2;
  EXPECT_EQ(again["cart"], (Json{twoFries, rice}));
  std::vector<std::string> sources;
  for (const Json& source : again["combinedBills"]) sources.push_back(text(source, "id"));
  EXPECT_EQ(sources, (std::vector<std::string>{text(a, "id"), text(b, "id"), text(d, "id")}));
}

TEST_F(BillMergingTest, CombineRefusals) {
  const Json mine = storedBill(waiter, {tea(1)});
  const Json theirs = storedBill(supervisor, {bread(1)});
  const Json gone = storedBill(waiter, {tea(1)});
  // Taken before the bill is removed below, so this list still shows it, like a screen that has
  // not caught up.
  const RecordList open = openBills();
  store->remove("bills", text(gone, "id"));
  const struct {
    const char* name;
    const ActingContext& by;
    std::vector<Json> ticked;
    std::string header, message;
  } cases[] = {
      {"one bill", waiter, {mine}, "You need to select more than one bill", ""},
      {"another's bill", waiter, {mine, theirs}, "Error Combining Bills 😞",
       "You can only combine your own bills: " + text(theirs, "invoiceNumber") + " is served by Juma"},
      {"a bill gone", supervisor, {mine, gone}, "Error Combining Bills 😞", "Couldn't find bill: " + text(gone, "invoiceNumber")},
      {"one bill ticked twice", waiter, {mine, mine}, "You need to select more than one bill", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto refusal = saveCombinedBills(*store, c.by, c.ticked).refusal;
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->header, c.header);
    EXPECT_EQ(refusal->message, c.message);
    // The preview is compared only where it must give the same refusal as the save. For the bill
    // that is gone it could not: it is given the list that still holds that bill.
    if (std::string(c.name) != "a bill gone" && std::string(c.name) != "one bill ticked twice") {
      EXPECT_EQ(genCombinedBills(c.by, c.ticked, open).refusal, refusal);
    }
  }
  // The test itself removed the third bill; the refused saves neither took a bill away nor added
  // one.
  EXPECT_EQ(all("bills").size(), 2u);
  EXPECT_TRUE(all("logs").empty());
  EXPECT_FALSE(saveCombinedBills(*store, supervisor, {mine, theirs}).refusal) << "supervisors combine any bills";
}

// The copy passed in lacks the bread(3) added after it was read, yet the result holds bread 1 + 3
// = 4, so folding works on the stored lines. The tea with a comment is a different order and stays
// apart from tea 1 + 2 = 3.
TEST_F(BillMergingTest, CompressedBillIsStoredSoItsLinesCanBeNamed) {
  const Json bill = storedBill(waiter, {tea(1), bread(1), tea(2), orderedLine("tea", 1, 50, {{"comment", "hot"}})});
  store->update("bills", text(bill, "id"), {cloud::FieldChange::arrayUnion("cart", {bread(3)})});
  storeCompressedBill(*store, waiter, bill);
  const Json compressed = stored(text(bill, "id"));
  EXPECT_EQ(compressed["cart"], (Json{tea(3), bread(4), orderedLine("tea", 1, 50, {{"comment", "hot"}})}));
  // A line is deleted by matching it against the stored cart. This succeeds only because the
  // folded line was written back: a tea(3) that existed on the screen alone would match nothing.
  EXPECT_FALSE(deleteItemFromCart(*store, supervisor, compressed, compressed["cart"][0], "spilt", catalogue()));
  EXPECT_EQ(quantities(stored(text(bill, "id"))), (std::vector<double>{4, 1}));
}

TEST_F(BillMergingTest, SplitMovesQuantitiesAndKeepsTheTotal) {
  // A fractional and a very large quantity check that the arithmetic is not limited to small whole
  // numbers.
  const Json bill = storedBill(waiter, {tea(3), orderedLine("sugar", 2.5, 20), bread(10000000)},
                               {{"payments", {payment(20)}}});
  EXPECT_FALSE(genSplitBIll(bill));
  // References follow the clock, so a minute later the new bill gets one of its own.
  now += 60000;
  // One quantity to move for each cart line, in cart order: tea 3 leaves 2, sugar 2.5 leaves 1.5,
  // bread 10000000 leaves 6000000.
  const SplitResult result = confirmSplit(*store, waiter, bill, {1, 1, 4000000});
  ASSERT_FALSE(result.refusal);
  ASSERT_EQ(result.bills.size(), 2u);
  const Json old = stored(text(bill, "id"));
  const Json split = stored(text(result.bills[1], "id"));
  EXPECT_EQ(old, result.bills[0]);
  EXPECT_EQ(split, result.bills[1]);
  EXPECT_EQ(quantities(old), (std::vector<double>{2, 1.5, 6000000}));
  EXPECT_EQ(quantities(split), (std::vector<double>{1, 1, 4000000}));
  EXPECT_DOUBLE_EQ(util::total(old) + util::total(split), util::total(bill));
  // What was paid stays on the old bill alone; copying it to the new one would count the 20 twice.
  EXPECT_EQ(old["payments"], bill["payments"]);
  EXPECT_EQ(split["payments"], Json::array());
  EXPECT_NE(split["invoiceNumber"], bill["invoiceNumber"]);
  EXPECT_EQ(split["tableOwner"], "amina@duka.ke");
}

// A bill can be split when something can move and something can stay: one line of 2 will do, and
// so will two lines of 1, but a single line of 1 or 0.5 will not.
TEST_F(BillMergingTest, SplitRefusals) {
  EXPECT_EQ(genSplitBIll(storedBill(waiter, {tea(1)}))->message, "You can't split a single item");
  EXPECT_EQ(genSplitBIll(storedBill(waiter, {tea(0.5)}))->message, "You can't split a single item");
  EXPECT_FALSE(genSplitBIll(storedBill(waiter, {tea(2)})));
  EXPECT_FALSE(genSplitBIll(storedBill(waiter, {tea(1), bread(1)})));

  const Json bill = storedBill(waiter, {tea(3), bread(1)});
  // Kept as the stale copy for the refusal further down; the stored bill changes twice before it
  // is used.
  const Json before = stored(text(bill, "id"));
  const struct {
    const char* name;
    std::vector<double> quantities;
    std::string message;
  } cases[] = {
      {"nothing moves", {0, 0}, "No item selected"},
      {"everything moves", {3, 1}, "You can't split a all items"},
      {"more than the line", {4, 0}, "Kindly move at most the quantity of each line"},
      {"below zero", {-1, 1}, "Kindly move at most the quantity of each line"},
  };
  for (const auto& c : cases) {
    const auto refusal = confirmSplit(*store, waiter, bill, c.quantities).refusal;
    ASSERT_TRUE(refusal) << c.name;
    EXPECT_EQ(refusal->message, c.message) << c.name;
  }
  EXPECT_EQ(confirmSplit(*store, supervisor, bill, {1, 0}).refusal, std::nullopt) << "supervisors split any bill";

  store->update("bills", text(bill, "id"), {cloud::FieldChange::arrayUnion("cart", {bread(2)})});
  EXPECT_EQ(confirmSplit(*store, waiter, before, {1, 0}).refusal->message,
            "The bill was changed on another device; split it again");
  ActingContext stranger = waiter;
  stranger.admin = testing::adminRecord(5, "otieno@duka.ke", "Otieno", false);
  // The bill is read afresh so that staleness is not what refuses it. Its cart now has three
  // lines, tea(2), bread(1) and bread(2), hence three quantities.
  EXPECT_EQ(confirmSplit(*store, stranger, stored(text(bill, "id")), {1, 0, 0}).refusal->message,
            "You Don't have permission to perform this action");
}

TEST_F(BillMergingTest, CombinedBillSplitsBackIntoItsBillsWithTheirLaterLines) {
  const Json a = storedBill(waiter, {tea(2)}, {{"payments", {payment(50)}}});
  const Json b = storedBill(supervisor, {bread(1)});
  Json combined = saveCombinedBills(*store, supervisor, {a, b}).bill;
  Json pending = {orderedLine("soda", 1, 60)};
  ActingContext cashier = waiter;
  cashier.admin = testing::adminRecord(3, "wambui@duka.ke", "Wambui", false);
  // A member has to be on the store's list to confirm an order, so the cashier is added before the
  // bill is handed over.
  store->update("storesAdmins", "store-1", {cloud::FieldChange::arrayUnion("adminsDetails", {cashier.admin})});
  // The bill is given to Wambui, who served none of its bills, for one order, and back.
  const auto serves = [&](const char* email) {
    store->update("bills", text(combined, "id"), {cloud::FieldChange::set("tableOwner", email)});
  };
  serves("wambui@duka.ke");
  ASSERT_FALSE(confirmOrder(*store, cashier, combined, pending, catalogue()).refusal);
  serves("juma@duka.ke");
  // The supervisor served b, so this bread goes to b, while the cashier's soda needs a new bill
  // among the sources.
  pending = {bread(1)};
  ASSERT_FALSE(confirmOrder(*store, supervisor, combined, pending, catalogue()).refusal);
  combined = stored(text(combined, "id"));
  EXPECT_FALSE(genSplitBIll(combined)) << "payments its bills brought in stay with them";

  // No quantities are given: a combined bill is divided by its sources, not by line.
  const SplitResult result = confirmSplit(*store, supervisor, combined, {});
  ASSERT_FALSE(result.refusal);
  EXPECT_FALSE(stored(text(combined, "id")).is_object());
  EXPECT_EQ(stored(text(a, "id")), a);
  // The later bread is expected as a second line after the first, not folded into it.
  Json bWithLater = b;
  bWithLater["cart"].push_back(bread(1));
  bWithLater["cart"][1]["buyingPrice"] = 0;  // costed when confirmed
  EXPECT_EQ(stored(text(b, "id")), bWithLater);
  ASSERT_EQ(result.bills.size(), 3u);
  EXPECT_EQ(stored(text(result.bills[2], "id"))["cart"][0]["id"], "soda") << "the cashier's own bill";
  EXPECT_EQ(stored(text(result.bills[2], "id"))["tableOwner"], "wambui@duka.ke");
}

// The 100 was paid on the combined bill itself, so no source can claim it and splitting would lose
// its place. The test above is the contrast: a payment that came in with a source goes back with
// it.
TEST_F(BillMergingTest, CombinedBillWithPaymentsOfItsOwnIsNotSplitBack) {
  const Json a = storedBill(waiter, {tea(2)});
  const Json b = storedBill(waiter, {bread(1)});
  const Json combined = saveCombinedBills(*store, waiter, {a, b}).bill;
  store->update("bills", text(combined, "id"), {cloud::FieldChange::arrayUnion("payments", {payment(100)})});
  const Json paid = stored(text(combined, "id"));
  ASSERT_TRUE(genSplitBIll(paid));
  EXPECT_EQ(genSplitBIll(paid)->header, "Error Splitting Bills 😞");
  EXPECT_EQ(confirmSplit(*store, waiter, paid, {}).refusal, genSplitBIll(paid));
  // The refusal changed nothing: the combined bill is still stored and its sources are still gone.
  EXPECT_TRUE(stored(text(combined, "id")).is_object());
  EXPECT_FALSE(stored(text(a, "id")).is_object());
}

TEST_F(BillMergingTest, LineDeletedFromACombinedBillDoesNotComeBackWhenItSplits) {
  const Json a = storedBill(waiter, {tea(2)});
  const Json b = storedBill(waiter, {bread(1), tea(1)});
  const Json combined = saveCombinedBills(*store, waiter, {a, b}).bill;
  // The first line is tea(3), made of 2 from a and 1 from b, so deleting it has to reach into both
  // sources.
  ASSERT_FALSE(deleteItemFromCart(*store, supervisor, combined, combined["cart"][0], "spilt", catalogue()));
  ASSERT_FALSE(confirmSplit(*store, waiter, stored(text(combined, "id")), {}).refusal);
  // The emptied bill still comes back, with an empty cart, rather than being dropped.
  EXPECT_EQ(stored(text(a, "id"))["cart"], Json::array());
  EXPECT_EQ(stored(text(b, "id"))["cart"], (Json{bread(1)}));
}

}  // namespace
}  // namespace vendrika
