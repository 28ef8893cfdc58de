/*
 * Checks the writes made on a single bill: confirming a pending order, deleting a line or the
 * whole bill, changing its owner and marking its captain order. The usual path is a pending order
 * and a copy of the bill passed to the operation, then the stored bill, stock, ledger and logs
 * read back. A confirm empties the pending array once it is written and leaves it full when it is
 * refused or throws. Many tests change the store after the copy was made, because each operation
 * must judge the stored record and not the caller's copy. The later tests add limits on linked
 * items, two servers on one database, and a right withdrawn.
 */
#include "ui/sales/bill_operations.h"

#include "tests/unit/catalogue/link_ladder.h"
#include "tests/unit/sales/bill_store_fixture.h"
#include "ui/catalogue/item.h"
#include "ui/catalogue/item_links.h"
#include "ui/sales/bill_merging.h"
#include "ui/sales/cart_line.h"
#include "ui/sales/invoice_number.h"

#include <cstdlib>
#include <filesystem>
#include <set>

#include <unistd.h>

namespace vendrika {
namespace {

using testing::link;
using testing::orderedLine;

// The stock items form a chain from dish to chips to oil, so one confirmed dish moves two stocks.
// Items live both in the store and in loaded, and a test that changes an item's links has to
// change both.
class BillOperationsTest : public testing::BillStoreTest {
 protected:
  // A dish using 2 of a tracked side, which uses 0.5 of oil.
  void SetUp() override {
    // Starting stocks are 100 oil and 50 chips. One dish draws 2 chips, and those draw 2 x 0.5 = 1
    // oil.
    tracked("oil", 100);
    tracked("chips", 50, {link("oil", 0.5)});
    Json item = {{"id", "dish"}, {"name", "dish"}, {"trackStock", false}, {"buyingPrice", 100}, {"linkedItems", {link("chips", 2)}}};
    store->set("items", "dish", item);
    // Kept beside the stored record because catalogue lookups, such as the one built in the
    // last-units test, walk this list and not the store.
    loaded.push_back(std::move(item));
  }
  Json dish(double quantity, double price = 300) {
    // The line costs 5 while the stored item says 100, so a test can tell which of the two costs
    // was saved.
    return orderedLine("dish", quantity, price, {{"linkedItems", {link("chips", 2)}}, {"buyingPrice", 5}});
  }
  // Handed to confirmOrder by reference and emptied by a successful confirm, so a test refills it
  // before each further confirm.
  Json pending = Json::array();
};

TEST_F(BillOperationsTest, FirstConfirmSavesTheBillItsLinesDrawsAndLogsTogether) {
  // The id belongs to no stored item: an ad-hoc line is accepted without a catalogue entry and
  // draws no stock.
  Json adHoc = orderedLine("1700000000999", 1, 50, {{"unique", true}, {"name", "Corkage"}, {"buyingPrice", 0}});
  pending = {dish(3), adHoc};
  const Json bill = unsavedBill(supervisor);  // ad-hoc lines are a supervisor's

  const ConfirmResult result = confirmOrder(*store, supervisor, bill, pending, catalogue());
  ASSERT_FALSE(result.refusal);
  EXPECT_EQ(pending, Json::array()) << "the pending order is emptied once written";
  const Json saved = stored(text(result.bill, "id"));
  // The caller gets the bill exactly as stored, so it can go on with it without reading it again.
  EXPECT_EQ(saved, result.bill);
  EXPECT_EQ(store->query(cloud::Query("bills")).size(), 1u);
  ASSERT_EQ(saved["cart"].size(), 2u);
  EXPECT_EQ(saved["cart"][0]["orderQuantity"], 3);
  EXPECT_EQ(saved["cart"][0]["buyingPrice"], 5) << "the unit cost the line was accepted with";
  EXPECT_EQ(saved["invoiceNumber"], bill["invoiceNumber"]);
  // 3 dishes draw 6 chips, which draw 3 oil.
  EXPECT_EQ(stockOf("chips"), 44);
  EXPECT_EQ(stockOf("oil"), 97);
  // The ad-hoc line is logged; the ordinary dish is not.
  EXPECT_EQ(logActions(), std::vector<std::string>{"Added an unique item"});
}

TEST_F(BillOperationsTest, ConfirmedLineIsTrimmedOfPicturesAndShownFigures) {
  Json line = dish(1);
  line["descriptionHTML"] = "<p>crisp</p>";
  line["currentStock"] = 12;
  // Two photos go in. Only the first stays on the confirmed line, and of it only the thumbnail,
  // which keeps the stored bill small.
  line["photos"] = {{{"thumbnail", "/t1"}, {"original", "/o1"}}, {{"thumbnail", "/t2"}}};
  pending = {line};
  const ConfirmResult result = confirmOrder(*store, waiter, unsavedBill(waiter), pending, catalogue());
  const Json saved = stored(text(result.bill, "id"))["cart"][0];
  EXPECT_FALSE(saved.contains("descriptionHTML"));
  EXPECT_FALSE(saved.contains("currentStock"));
  EXPECT_EQ(saved["photos"], (Json{{{"thumbnail", "/t1"}}}));
}

TEST_F(BillOperationsTest, ConfirmAddsToTheStoredLinesNotToTheDevicesCopy) {
  const Json bill = storedBill(waiter, {orderedLine("tea", 1, 50)});
  // Another device confirmed bread after this device's copy of the bill was made.
  store->update("bills", text(bill, "id"), {cloud::FieldChange::arrayUnion("cart", {orderedLine("bread", 1, 40)})});
  // The copy in hand has one line and the store has two. A cart of three shows the dish was
  // appended; writing back the copy's cart would have lost the bread.
  pending = {dish(1)};
  ASSERT_FALSE(confirmOrder(*store, waiter, bill, pending, catalogue()).refusal);
  const Json saved = stored(text(bill, "id"));
  ASSERT_EQ(saved["cart"].size(), 3u);
  EXPECT_EQ(saved["cart"][1]["id"], "bread");
  EXPECT_EQ(saved["cart"][2]["id"], "dish");
}

// A member on two tills opens two bills in one second: both show one reference until stored.
// Each is stored as its own bill with its own lines, the second under the next free reference;
// neither is ever found by its reference and appended to.
TEST_F(BillOperationsTest, BillsOpenedTogetherAreStoredApartUnderReferencesOfTheirOwn) {
  const Json first = unsavedBill(waiter);
  // A plain copy, so both bills carry the same reference and the same creation time, and neither
  // has been stored yet.
  Json second = first;
  pending = {orderedLine("tea", 1, 50)};
  const ConfirmResult a = confirmOrder(*store, waiter, first, pending, catalogue());
  pending = {orderedLine("bread", 2, 40)};
  const ConfirmResult b = confirmOrder(*store, waiter, second, pending, catalogue());
  ASSERT_FALSE(a.refusal);
  ASSERT_FALSE(b.refusal);
  EXPECT_NE(text(a.bill, "id"), text(b.bill, "id"));
  EXPECT_EQ(a.bill["invoiceNumber"], first["invoiceNumber"]);
  // The reference is taken from the creation time, so one that is already used moves on by 1000 ms
  // to the next second.
  EXPECT_EQ(b.bill["invoiceNumber"], invoiceNumber(1, num(first["created"], "time") + 1000)) << "the next second";
  EXPECT_EQ(quantities(stored(text(a.bill, "id"))), std::vector<double>{1});
  EXPECT_EQ(quantities(stored(text(b.bill, "id"))), std::vector<double>{2});
}

// The bill, the stock draws and the ledger records are written together or not at all. Each case
// breaks the write at a different point and then checks that none of them was left behind.
TEST_F(BillOperationsTest, ConfirmThatCannotBeWrittenLeavesNothingAndKeepsThePendingOrder) {
  const Json openBill = storedBill(waiter, Json::array());
  struct Case {
    const char* name;
    Json bill;
    std::function<void()> meanwhile;
    // Tells the two ways of failing apart: a refusal is returned with a text for the member, while
    // a failed write throws StoreError.
    bool refused;  // else the write fails
  };
  // In the first case the oil is gone from the store but still in loaded, so the draw is planned
  // as usual and fails only when it is written.
  const Case cases[] = {
      {"a drawn item deleted on another device", unsavedBill(waiter), [&] { store->remove("items", "oil"); }, false},
      {"a bill too large to store", [&] {
         // The description alone is as long as a whole document may be, so the bill with its other
         // fields must exceed the limit.
         Json big = unsavedBill(waiter);
         big["cart"] = {orderedLine("tea", 1, 50, {{"description", std::string(cloud::kMaxDocumentBytes, 'x')}})};
         return big;
       }(), [] {}, false},
      {"the bill settled on another device", openBill,
       [&] { store->update("bills", text(openBill, "id"), {cloud::FieldChange::set("active", false)}); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Saved before the case runs, since the first one deletes the oil.
    const Json oil = store->get("items", "oil").data();
    const auto billsBefore = all("bills");
    // Runs after the case's copy of the bill was made, so the confirm is given an outdated view.
    c.meanwhile();
    pending = {dish(2)};
    if (c.refused) {
      const ConfirmResult result = confirmOrder(*store, waiter, c.bill, pending, catalogue());
      ASSERT_TRUE(result.refusal);
      EXPECT_EQ(result.refusal->subHeader, "The bill is already closed");
    } else {
      EXPECT_THROW(confirmOrder(*store, waiter, c.bill, pending, catalogue()), cloud::StoreError);
    }
    EXPECT_EQ(pending.size(), 1u) << "the order stays pending";
    EXPECT_EQ(store->get("items", "chips").data()["stocks"].size(), 1u) << "no stock drawn";
    EXPECT_EQ(ledgerSize(), 0u);
    EXPECT_EQ(all("bills").size(), billsBefore.size());
    // Puts the oil back for the next case, which would otherwise fail for the wrong reason.
    if (!store->get("items", "oil").exists) store->set("items", "oil", oil);
  }
}

TEST_F(BillOperationsTest, LinesConfirmedToACombinedBillGoToTheConfirmingAdminsBill) {
  // Stands in the combined bill as the waiter's own source, so the waiter's later lines have a
  // bill to go to.
  const Json amina = unsavedBill(waiter);
  const Json bill = storedBill(waiter, {orderedLine("tea", 1, 50)},
                               {{"isCombined", true}, {"combinedBills", {amina}}});
  pending = {orderedLine("bread", 1, 40)};
  ASSERT_FALSE(confirmOrder(*store, waiter, bill, pending, catalogue()).refusal);
  // The bill is given to Juma, who served none of its bills.
  store->update("bills", text(bill, "id"), {cloud::FieldChange::set("tableOwner", "juma@duka.ke")});
  // The copy of the bill is still the one made before both the bread and the change of owner. The
  // stored cart ends with tea, bread and soda, so neither change was overwritten.
  pending = {orderedLine("soda", 1, 60)};
  ASSERT_FALSE(confirmOrder(*store, supervisor, bill, pending, catalogue()).refusal);
  const Json saved = stored(text(bill, "id"));
  EXPECT_EQ(saved["cart"].size(), 3u);
  ASSERT_EQ(saved["combinedBills"].size(), 2u);
  EXPECT_EQ(saved["combinedBills"][0]["cart"][0]["id"], "bread");
  EXPECT_EQ(saved["combinedBills"][1]["tableOwner"], "juma@duka.ke") << "a bill of its own for an admin without one";
  EXPECT_EQ(saved["combinedBills"][1]["cart"][0]["id"], "soda");
}

// Deleting a line has to find it on the stored bill, return what it drew, and leave alone a line
// that the caller's copy does not know of.
TEST_F(BillOperationsTest, DeletingAConfirmedLineGivesBackItsStockAndKeepsOtherLines) {
  pending = {dish(2), orderedLine("tea", 1, 50)};
  const Json bill = confirmOrder(*store, supervisor, unsavedBill(waiter), pending, catalogue()).bill;
  store->update("bills", text(bill, "id"), {cloud::FieldChange::arrayUnion("cart", {orderedLine("bread", 1, 40)})});
  // Two dishes drew 4 of the 50 chips. The tea has no links and draws none.
  EXPECT_EQ(stockOf("chips"), 46);

  const Json line = bill["cart"][0];
  const AlertText noReason{"Failed to delete 😞", "", "You must give a reason for this action", {"Okay"}};
  // A reason made only of spaces counts as no reason.
  EXPECT_EQ(deleteItemFromCart(*store, supervisor, bill, line, "  ", catalogue()), noReason);
  EXPECT_EQ(deleteItemFromCart(*store, waiter, bill, line, "spilt", catalogue())->message,
            "You Don't have permission to perform this action");
  // Tea, dish and bread are all still there after the two refusals.
  EXPECT_EQ(stored(text(bill, "id"))["cart"].size(), 3u);

  EXPECT_FALSE(deleteItemFromCart(*store, supervisor, bill, line, "spilt", catalogue()));
  const Json saved = stored(text(bill, "id"));
  ASSERT_EQ(saved["cart"].size(), 2u);
  EXPECT_EQ(saved["cart"][0]["id"], "tea");
  EXPECT_EQ(saved["cart"][1]["id"], "bread") << "the line added on another device stays";
  EXPECT_EQ(saved["logs"].back(), billLogEntry("Deleting an already confirmed order", "spilt", now, "juma@duka.ke", 5, line));
  // The 4 chips come back, 46 + 4 = 50, and with them the 2 oil the chips had drawn.
  EXPECT_EQ(stockOf("chips"), 50);
  EXPECT_EQ(stockOf("oil"), 100);
  const auto logs = all("logs");
  ASSERT_EQ(logs.size(), 1u);
  // The total is quantity times price, 2 x 300 = 600.
  EXPECT_EQ(logs[0]["theLog"]["details"], "Deleted 2 dish from invoice: " + text(bill, "invoiceNumber") +
                                              "  a total of 600 Reason spilt");
  // The log document holds the bill as it stands after the deletion; the deleted line itself is
  // kept in the bill's own log entry above.
  EXPECT_EQ(logs[0]["data"], saved);

  // The caller's copy still shows the line. Matching against the stored cart is what stops a
  // repeated tap from returning the stock a second time.
  EXPECT_EQ(deleteItemFromCart(*store, supervisor, bill, line, "twice", catalogue())->message,
            "The item is no longer on the bill");
  EXPECT_EQ(stockOf("chips"), 50) << "nothing given back twice";
}

// The combined cart shows one tea line of 3, but the sources hold it as 2 and 1. Both parts have
// to go, or the tea would return when the bill is split back.
TEST_F(BillOperationsTest, DeletingALineOfACombinedBillTakesItOffItsBills) {
  const Json tea = orderedLine("tea", 2, 50);
  const Json a = storedBill(waiter, {tea});
  Json oneTea = tea;
  oneTea["orderQuantity"] = 1;
  // This source exists only inside the combined bill, as sources do once they have been combined.
  Json b = newBill(supervisor);
  b["cart"] = {oneTea, orderedLine("bread", 1, 40)};
  Json merged = tea;
  merged["orderQuantity"] = 3;
  const Json bill = storedBill(supervisor, {merged, orderedLine("bread", 1, 40)},
                               {{"isCombined", true}, {"combinedBills", {a, b}}});
  ASSERT_FALSE(deleteItemFromCart(*store, supervisor, bill, merged, "returned", catalogue()));
  const Json saved = stored(text(bill, "id"));
  // The emptied source stays in the list with an empty cart; only its line is removed.
  EXPECT_EQ(saved["combinedBills"][0]["cart"], Json::array());
  EXPECT_EQ(saved["combinedBills"][1]["cart"], (Json{orderedLine("bread", 1, 40)}));
}

// Follows an open and a settled bill through deletion, which differ in who may do it and in what
// happens to the stock.
TEST_F(BillOperationsTest, DeletingABill) {
  pending = {dish(1)};
  const Json open = confirmOrder(*store, waiter, unsavedBill(waiter), pending, catalogue()).bill;
  // Stored directly and not confirmed, so this dish drew nothing: the 48 chips below are 50 less
  // the 2 of the open bill.
  Json settled = storedBill(waiter, {dish(1)});
  store->update("bills", text(settled, "id"), {cloud::FieldChange::set("active", false)});
  EXPECT_EQ(stockOf("chips"), 48);

  EXPECT_EQ(archiveBill(*store, waiter, open, "left", catalogue())->message,
            "You Don't have permission to perform this action");
  EXPECT_EQ(archiveBill(*store, supervisor, open, "", catalogue())->message, "You must give a reason for this action");
  // The same supervisor may delete the open bill below, so it is the settled state that makes the
  // difference here.
  EXPECT_EQ(archiveBill(*store, supervisor, settled, "refund", catalogue())->message,
            "You Don't have permission to perform this action")
      << "a settled bill is the owner's to delete";
  EXPECT_EQ(all("bills").size(), 2u);

  ASSERT_FALSE(archiveBill(*store, supervisor, open, "customer left", catalogue()));
  EXPECT_FALSE(stored(text(open, "id")).is_object());
  EXPECT_EQ(stockOf("chips"), 50) << "an open bill gives its draws back";
  const auto trash = all("trash");
  ASSERT_EQ(trash.size(), 1u);
  // The trash record keeps the bill's id and lines and adds who deleted it, when and why, with the
  // bill marked inactive.
  EXPECT_EQ(trash[0]["id"], open["id"]);
  EXPECT_EQ(trash[0]["cart"], open["cart"]);
  EXPECT_EQ(trash[0]["active"], false);
  EXPECT_EQ(trash[0]["billID"], open["id"]);
  EXPECT_EQ(trash[0]["archivedData"], (Json{{"date", now}, {"action", "Delete"}, {"reason", "customer left"}, {"by", "juma@duka.ke"}}));
  const auto logs = all("logs");
  ASSERT_EQ(logs.size(), 1u);
  // The trash record and the log document carry the same entry, so the two accounts of a deletion
  // cannot differ.
  EXPECT_EQ(logs[0]["theLog"], trash[0]["theLog"]);
  EXPECT_EQ(logs[0]["theLog"]["logStatusCode"], 9);

  // The member becomes the owner in the store, and only then is the settled bill's deletion
  // accepted.
  storeMember(supervisor, [](Json& record) { record["owner"] = true; });
  const ActingContext& owner = supervisor;
  ASSERT_FALSE(archiveBill(*store, owner, settled, "refund", catalogue()));
  EXPECT_TRUE(all("bills").empty());
  // Had the settled dish been given back too, the chips would stand at 52.
  EXPECT_EQ(stockOf("chips"), 50) << "a settled bill's sale keeps its stock";
  EXPECT_EQ(archiveBill(*store, owner, settled, "again", catalogue())->message, "The bill was already deleted");
}

TEST_F(BillOperationsTest, OwnershipChangesWithTheBillsLogAndALogDocument) {
  const Json bill = storedBill(waiter, {orderedLine("tea", 1, 50)});
  const Json juma = testing::adminRecord(0, "juma@duka.ke", "Juma", true);
  // The waiter serves this bill and still may not hand it over.
  EXPECT_TRUE(transferOwnership(*store, waiter, bill, juma).has_value()) << "supervisors only";
  ASSERT_FALSE(transferOwnership(*store, supervisor, bill, juma));
  const Json saved = stored(text(bill, "id"));
  EXPECT_EQ(saved["tableOwner"], "juma@duka.ke");
  EXPECT_EQ(saved["tableOwnerName"], "Juma");
  EXPECT_EQ(saved["logs"].back(),
            billLogEntry("Transferred table Ownership", "from: amina@duka.ke to juma@duka.ke", now, "juma@duka.ke", 1));
  const auto logs = all("logs");
  ASSERT_EQ(logs.size(), 1u);
  // The log document shows the bill after the change, with its new owner.
  EXPECT_EQ(logs[0]["data"], saved);
  // The copy passed in still names the former owner. Nothing is written because the stored bill
  // already names the new one, and this counts as success, not as a refusal.
  ASSERT_FALSE(transferOwnership(*store, supervisor, bill, juma));
  EXPECT_EQ(all("logs").size(), 1u) << "the present owner again changes nothing";
}

TEST_F(BillOperationsTest, CaptainOrderMarksTheTickedStoredLinesOnly) {
  const Json bill = storedBill(waiter, {orderedLine("tea", 1, 50), orderedLine("tea", 1, 50, {{"comment", "hot"}}),
                                        orderedLine("bread", 1, 40)});
  store->update("bills", text(bill, "id"), {cloud::FieldChange::arrayUnion("cart", {orderedLine("soda", 1, 60)})});
  // Ticks are set on a copy of three lines while the stored cart has four, so the marks must be
  // carried over to matching lines and the cart must not be replaced.
  Json ticked = bill["cart"];
  ticked[0]["printCO"] = true;
  // The first two lines are the same tea and differ only by the comment; each has to be matched on
  // its own.
  ticked[1]["printCO"] = true;
  // Returns how many lines were newly marked.
  EXPECT_EQ(markCOPrinted(*store, waiter, bill, ticked), 2u);
  const Json cart = stored(text(bill, "id"))["cart"];
  ASSERT_EQ(cart.size(), 4u);
  EXPECT_EQ(cart[0]["cOPrinted"], true);
  EXPECT_EQ(cart[1]["cOPrinted"], true);
  EXPECT_EQ(cart[2]["cOPrinted"], false);
  EXPECT_EQ(cart[3]["id"], "soda") << "a line confirmed on another device stays";
  // The ticked copy does not know the lines were printed. The stored marks decide, so sending it
  // again marks nothing.
  EXPECT_EQ(markCOPrinted(*store, waiter, bill, ticked), 0u) << "printed lines are not marked again";
}

// Who may confirm an order, as the store holds it at the write.
TEST_F(BillOperationsTest, ConfirmIsRefusedToMembersWhoMayNotAddTheLines) {
  const std::string noRights = "You Don't have permission to perform this action";
  struct Case {
    const char* name;
    const ActingContext* member;
    // Chooses between a bill not stored yet and a stored one that the waiter serves.
    bool newBill;
    std::function<void()> meanwhile;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"the right to sell taken away", &waiter, true,
       [&] { storeMember(waiter, [](Json& r) { r["roles"]["sale"] = false; }); }, noRights},
      {"a member removed from the store", &waiter, true, [&] {
         Json members = store->get("storesAdmins", "store-1").data();
         // Takes out the first member of the list, which is the waiter's record.
         members["adminsDetails"].erase(0);
         store->set("storesAdmins", "store-1", members);
       }, noRights},
      {"a bill another member serves, even for a supervisor", &supervisor, false, [] {},
       "you don't have permission. Go to table settings to change admin"},
      {"an ad-hoc line by a member who is no supervisor", &waiter, true, [&] {
         pending = {orderedLine("1700000000999", 1, 50, {{"unique", true}, {"name", "Corkage"}})};
       }, noRights},
  };
  // The list as it was before any case. It is restored at the start of each round, so a right or
  // member removed by one case does not cause the next one's refusal.
  const Json members = store->get("storesAdmins", "store-1").data();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store->set("storesAdmins", "store-1", members);
    const Json bill = c.newBill ? unsavedBill(*c.member) : storedBill(waiter, {orderedLine("tea", 1, 50)});
    const auto billsBefore = all("bills");
    pending = {orderedLine("bread", 1, 40)};
    // Must come after pending is filled, because the last case replaces the order with its own
    // ad-hoc line.
    c.meanwhile();
    const ConfirmResult result = confirmOrder(*store, *c.member, bill, pending, catalogue());
    ASSERT_TRUE(result.refusal);
    EXPECT_EQ(result.refusal->message, c.message);
    EXPECT_EQ(pending.size(), 1u) << "the order stays pending";
    EXPECT_EQ(all("bills"), billsBefore);
  }
}

// A platter over a ladder of links as deep as an order may follow, and two dishes drawing the
// same chips: the confirm draws each linked item once, for what all its chains and lines take.
// One rung more is refused, not walked, and nothing is written.
TEST_F(BillOperationsTest, ConfirmDrawsEachLinkedItemOnceAndRefusesLinksBeyondTheBounds) {
  using testing::ladderItem;
  // Each rung has two items, a and b, with 10 of each in stock.
  testing::forEachLadderItem(kMaxLinkDepth,
                             [&](const std::string& id, Json links) { tracked(id.c_str(), 10, std::move(links)); });
  const Json platter = orderedLine("platter", 3, 900, {{"linkedItems", testing::ladderLinks(1)}, {"buyingPrice", 5}});
  pending = {platter, dish(1), dish(2)};
  ASSERT_FALSE(confirmOrder(*store, waiter, unsavedBill(waiter), pending, catalogue()).refusal);
  // The two dish lines share one record for the chips and one for the oil; a record for each line
  // would give two more.
  EXPECT_EQ(ledgerSize(), 2 * kMaxLinkDepth + 2) << "one record for each item of the ladder, the chips and the oil";
  // Three platters bring each item from 10 to 7, though it can be reached along several chains.
  for (std::size_t rung = 1; rung <= kMaxLinkDepth; ++rung)
    for (char side : {'a', 'b'}) EXPECT_EQ(stockOf(ladderItem(rung, side)), 7) << ladderItem(rung, side);
  // Dishes 1 + 2 = 3 draw 6 chips, 50 - 6 = 44, and 3 oil, 100 - 3 = 97.
  EXPECT_EQ(stockOf("chips"), 44);
  EXPECT_EQ(stockOf("oil"), 97);

  // The new rung gets its stock first; the loop below then links the last permitted rung to it,
  // which makes the ladder one step too deep.
  for (char side : {'a', 'b'}) tracked(ladderItem(kMaxLinkDepth + 1, side).c_str(), 10);
  for (Json& item : loaded)
    if (itemId(item) == ladderItem(kMaxLinkDepth, 'a') || itemId(item) == ladderItem(kMaxLinkDepth, 'b')) {
      item["linkedItems"] = testing::ladderLinks(kMaxLinkDepth + 1);
      // The changed links go into loaded and the store alike, so the catalogue and the stored
      // items agree.
      store->set("items", itemId(item), item);
    }
  const auto bills = all("bills");
  pending = {platter};
  const ConfirmResult refused = confirmOrder(*store, waiter, unsavedBill(waiter), pending, catalogue());
  ASSERT_TRUE(refused.refusal);
  EXPECT_EQ(*refused.refusal, (AlertText{"Failed to add order!", "The links of platter reach too far",
                                         "an order can follow links at most 32 deep and at most 200 links in all: "
                                         "kindly ask stock manager to change them",
                                         {"okay"}}));
  EXPECT_EQ(pending.size(), 1u) << "the order stays pending";
  EXPECT_EQ(all("bills"), bills);
  // Still the count from the first confirm: the refused order drew nothing, not even from the
  // rungs within the limit.
  EXPECT_EQ(ledgerSize(), 2 * kMaxLinkDepth + 2);
}

// Platters of a hundred parts each, none shared: as many as fill an order are confirmed, one more
// is refused with nothing written.
TEST_F(BillOperationsTest, AnOrderDrawingOnMoreLinkedItemsThanOneOrderMayIsRefused) {
  constexpr std::size_t kParts = 100;
  // The platter's number is part of each part's id, so no two platters share a part and every
  // platter adds a full hundred to the count.
  auto platter = [&](std::size_t p) {
    Json parts = Json::array();
    for (std::size_t i = 0; i < kParts; ++i) {
      const std::string id = "part" + std::to_string(p) + "-" + std::to_string(i);
      tracked(id.c_str(), 10);
      parts.push_back(link(id.c_str(), 1));
    }
    return orderedLine(("platter" + std::to_string(p)).c_str(), 1, 900, {{"linkedItems", parts}, {"buyingPrice", 5}});
  };
  Json platters = Json::array();
  // The loop includes its upper bound on purpose: 500 / 100 = 5 platters fill an order, and the
  // sixth is the one too many.
  for (std::size_t p = 0; p <= kMaxOrderDrawnItems / kParts; ++p) platters.push_back(platter(p));

  pending = platters;
  // Leaves five platters, exactly 500 linked items, so the limit itself is still accepted.
  pending.erase(pending.end() - 1);
  ASSERT_FALSE(confirmOrder(*store, waiter, unsavedBill(waiter), pending, catalogue()).refusal);
  EXPECT_EQ(ledgerSize(), kMaxOrderDrawnItems);

  // All six platters together would draw on 600 linked items.
  pending = platters;
  const auto bills = all("bills");
  const ConfirmResult refused = confirmOrder(*store, waiter, unsavedBill(waiter), pending, catalogue());
  ASSERT_TRUE(refused.refusal);
  EXPECT_EQ(*refused.refusal, (AlertText{"Failed to add order!", "The order draws on too many linked items",
                                         "an order can draw on at most 500 linked items: confirm its lines as "
                                         "smaller orders",
                                         {"okay"}}));
  EXPECT_EQ(pending.size(), platters.size());
  EXPECT_EQ(all("bills"), bills);
  EXPECT_EQ(ledgerSize(), kMaxOrderDrawnItems);
}

// Two devices each hold the last 5 cakes pending for a bill of their own: the first to confirm
// gets them, the other is refused and keeps its order.
TEST_F(BillOperationsTest, TwoDevicesNeverConfirmTheSameLastUnits) {
  tracked("cake", 5);
  const Json cake = orderedLine("cake", 5, 100, {{"trackStock", true}, {"type", "track stock"}, {"buyingPrice", 10}});
  Json first = {cake};
  Json second = {cake};
  const Json billA = unsavedBill(waiter);
  const Json billB = unsavedBill(supervisor);
  // Builds a device's view of the catalogue, with reservations from the open bills and from that
  // device's own pending order. It is made anew for each confirm, because the open bills have
  // changed in between.
  auto reserving = [&](const Json& pendingHere) {
    return Catalogue([this](std::string_view id) -> const Json* {
      // The pointer returned leads into loaded, so loaded must not grow while it is in use.
      for (const Json& item : loaded)
        if (text(item, "id") == id) return &item;
      return nullptr;
    }, Reservations(openBillLists(), pendingHere));
  };
  ASSERT_FALSE(confirmOrder(*store, waiter, billA, first, reserving(first)).refusal);
  // The first bill holds all 5 cakes by now, so nothing is left for this order of 5.
  const ConfirmResult late = confirmOrder(*store, supervisor, billB, second, reserving(second));
  ASSERT_TRUE(late.refusal);
  EXPECT_EQ(late.refusal->subHeader, "The Quantity is more than the available stock");
  EXPECT_EQ(second.size(), 1u);
  EXPECT_EQ(all("bills").size(), 1u);
}

// The order of a device whose bill another device combined away lands in the combined bill.
TEST_F(BillOperationsTest, AnOrderForABillCombinedMeanwhileLandsInTheCombinedBill) {
  const Json mine = storedBill(waiter, {orderedLine("tea", 1, 50)});
  const Json other = storedBill(waiter, {orderedLine("soda", 1, 60)});
  const CombineResult combined = saveCombinedBills(*store, supervisor, {mine, other});
  ASSERT_FALSE(combined.refusal);
  pending = {orderedLine("bread", 1, 40)};
  // The bill handed in is no longer stored under its id; it lives on as a source of the combined
  // bill.
  const ConfirmResult result = confirmOrder(*store, waiter, mine, pending, catalogue());
  ASSERT_FALSE(result.refusal);
  // The result names the combined bill, and the caller has to go on with that one instead of the
  // copy it sent.
  EXPECT_EQ(text(result.bill, "id"), text(combined.bill, "id"));
  const Json saved = stored(text(combined.bill, "id"));
  EXPECT_EQ(saved["cart"].back()["id"], "bread");
  EXPECT_EQ(pending, Json::array());
}

// References are claimed in the database, not remembered by one server: two servers on one
// database (and a server restarted) never store two bills under one reference.
class BillReferenceTest : public ::testing::TestWithParam<std::string> {};

// Confirms one unsaved bill three times: on each of two open stores over the same database, then
// on the first store after it was closed and opened again. Each confirm must store a bill under a
// reference of its own.
TEST_P(BillReferenceTest, TwoServersNeverStoreTwoBillsUnderOneReference) {
  namespace fs = std::filesystem;
  std::string url;
  // The process id keeps test runs at the same time from sharing a directory.
  const fs::path dir = fs::temp_directory_path() / ("vendrika-refs-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  if (GetParam() == "postgresql") {
    const char* pg = std::getenv("VENDRIKA_TEST_PG_URL");
    if (!pg || !*pg) GTEST_SKIP() << "VENDRIKA_TEST_PG_URL is not set";
    url = pg;
  } else {
    url = "sqlite:" + (dir / "store.db").string();
  }
  boost::asio::io_context io;
  // A store of its own, so that runs sharing one database never meet.
  const std::string storeId = "refs-" + std::to_string(::getpid()) + "-" + std::to_string(std::rand());
  std::int64_t now = 1700000000000;
  // The clock never moves in this test, so time alone cannot make the references differ.
  const ActingContext amina{storeId, false, testing::adminRecord(1, "amina@duka.ke", "Amina", false), nullptr,
                            [&] { return now; }};
  // Two separate handles on one database play two servers, which share no memory about the
  // references they gave out.
  auto serverA = cloud::openDocumentStore(url, dir, io);
  auto serverB = cloud::openDocumentStore(url, dir, io);
  serverA->set("storesAdmins", storeId, {{"adminsDetails", {amina.admin}}});
  // Finds no item at all. The tea line has no links to follow, so the order is still confirmed.
  const Catalogue none([](std::string_view) -> const Json* { return nullptr; }, Reservations());

  const Json bill = newBill(amina);  // both servers give it this reference in this second
  std::vector<std::string> references;
  for (cloud::DocumentStore* server : {serverA.get(), serverB.get()}) {
    // A new order for each server, since a successful confirm empties it.
    Json pending = {testing::orderedLine("tea", 1, 50)};
    const ConfirmResult result = confirmOrder(*server, amina, bill, pending, none);
    ASSERT_FALSE(result.refusal);
    references.push_back(text(result.bill, "invoiceNumber"));
  }
  // Closing the store drops whatever it held in memory; the third reference can be kept apart only
  // by what the database holds.
  serverA.reset();
  serverA = cloud::openDocumentStore(url, dir, io);  // a restart
  Json pending = {testing::orderedLine("tea", 1, 50)};
  references.push_back(text(confirmOrder(*serverA, amina, bill, pending, none).bill, "invoiceNumber"));
  EXPECT_EQ(std::set<std::string>(references.begin(), references.end()).size(), 3u);
  // The first to be stored keeps the reference the member was already shown; only the later ones
  // move on.
  EXPECT_EQ(references[0], bill["invoiceNumber"]);
  // Both stores are closed before the directory goes, because the SQLite file lies inside it.
  serverA.reset();
  serverB.reset();
  fs::remove_all(dir);
}

// The parameter picks the database address in the test; the PostgreSQL run is skipped unless its
// environment variable is set.
INSTANTIATE_TEST_SUITE_P(Backends, BillReferenceTest, ::testing::Values("sqlite", "postgresql"));

}  // namespace
}  // namespace vendrika

namespace vendrika {
namespace {

// A supervisor whose right was taken away on another device still shows the supervisor's
// controls here for a moment: every write on another member's bill is refused as stored, and
// nothing changes.
TEST_F(BillOperationsTest, ASupervisorsRightTakenAwayIsRefusedByEveryBillWrite) {
  const Json tea = orderedLine("tea", 2, 50);
  struct Case {
    const char* name;
    // Returns true when the write was turned down, whichever way that operation reports it.
    std::function<bool(const Json& bill, const Json& other)> refused;  // runs the write as the former supervisor
  };
  const Json juma = supervisor.admin;
  const std::vector<Case> cases = {
      {"delete a line", [&](const Json& b, const Json&) { return deleteItemFromCart(*store, supervisor, b, b["cart"][0], "spilt", catalogue()).has_value(); }},
      {"delete the bill", [&](const Json& b, const Json&) { return archiveBill(*store, supervisor, b, "left", catalogue()).has_value(); }},
      {"change its owner", [&](const Json& b, const Json&) { return transferOwnership(*store, supervisor, b, juma).has_value(); }},
      {"split it", [&](const Json& b, const Json&) { return confirmSplit(*store, supervisor, b, {1}).refusal.has_value(); }},
      {"compress it", [&](const Json& b, const Json&) {
         // This operation gives no refusal to look at, so the lambda just reports true. The
         // comparison of the stored bills is the real check: the bill has two tea lines, 2 and 1,
         // which folding would turn into one of 3.
         storeCompressedBill(*store, supervisor, b);
         return true;
       }},
      {"mark its captain order", [&](const Json& b, const Json&) {
         Json ticked = b["cart"];
         ticked[0]["printCO"] = true;
         // Marking reports a count, so a refusal shows as 0 lines marked although one was ticked.
         return markCOPrinted(*store, supervisor, b, ticked) == 0;
       }},
      {"combine it", [&](const Json& b, const Json& other) {
         return saveCombinedBills(*store, supervisor, {b, other}).refusal.has_value();
       }},
  };
  // The right is withdrawn once, before the loop, so each case meets it already gone.
  storeMember(supervisor, [](Json& record) { record["roles"]["supervisor"] = false; });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets new bills served by the waiter, so the former supervisor has no claim to them
    // by serving them.
    const Json bill = storedBill(waiter, {tea, orderedLine("tea", 1, 50)});
    const Json other = storedBill(waiter, {tea});
    const auto before = all("bills");
    EXPECT_TRUE(c.refused(bill, other));
    // Compares the whole records, not their number, so a changed owner, line or mark would show as
    // well.
    EXPECT_EQ(all("bills"), before);
    EXPECT_TRUE(all("logs").empty());
  }
}

}  // namespace
}  // namespace vendrika
