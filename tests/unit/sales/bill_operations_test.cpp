#include "ui/sales/bill_operations.h"

#include "tests/unit/sales/bill_store_fixture.h"
#include "ui/sales/cart_line.h"

namespace vendrika {
namespace {

using testing::link;
using testing::orderedLine;

class BillOperationsTest : public testing::BillStoreTest {
 protected:
  // A dish using 2 of a tracked side, which uses 0.5 of oil.
  void SetUp() override {
    tracked("oil", 100);
    tracked("chips", 50, {link("oil", 0.5)});
    Json item = {{"id", "dish"}, {"name", "dish"}, {"trackStock", false}, {"buyingPrice", 100}, {"linkedItems", {link("chips", 2)}}};
    store->set("items", "dish", item);
    loaded.push_back(std::move(item));
  }
  Json dish(double quantity, double price = 300) {
    return orderedLine("dish", quantity, price, {{"linkedItems", {link("chips", 2)}}, {"buyingPrice", 5}});
  }
  Json pending = Json::array();
};

TEST_F(BillOperationsTest, FirstConfirmSavesTheBillItsLinesDrawsAndLogsTogether) {
  Json adHoc = orderedLine("1700000000999", 1, 50, {{"unique", true}, {"name", "Corkage"}, {"buyingPrice", 0}});
  pending = {dish(3), adHoc};
  const Json bill = unsavedBill(waiter);

  const ConfirmResult result = confirmOrder(*store, waiter, bill, pending, catalogue(), openBills());
  ASSERT_FALSE(result.refusal);
  EXPECT_EQ(pending, Json::array()) << "the pending order is emptied once written";
  const Json saved = stored(text(result.bill, "id"));
  EXPECT_EQ(saved, result.bill);
  EXPECT_EQ(store->query(cloud::Query("bills")).size(), 1u);
  ASSERT_EQ(saved["cart"].size(), 2u);
  EXPECT_EQ(saved["cart"][0]["orderQuantity"], 3);
  EXPECT_EQ(saved["cart"][0]["buyingPrice"], 100 + 2 * (10 + 0.5 * 10)) << "costed from the lots of what it draws";
  EXPECT_EQ(saved["invoiceNumber"], bill["invoiceNumber"]);
  // 3 dishes draw 6 chips, which draw 3 oil.
  EXPECT_EQ(stockOf("chips"), 44);
  EXPECT_EQ(stockOf("oil"), 97);
  EXPECT_EQ(logActions(), std::vector<std::string>{"Added an unique item"});
}

TEST_F(BillOperationsTest, ConfirmedLineIsTrimmedOfPicturesAndShownFigures) {
  Json line = dish(1);
  line["descriptionHTML"] = "<p>crisp</p>";
  line["currentStock"] = 12;
  line["photos"] = {{{"thumbnail", "/t1"}, {"original", "/o1"}}, {{"thumbnail", "/t2"}}};
  pending = {line};
  const ConfirmResult result = confirmOrder(*store, waiter, unsavedBill(waiter), pending, catalogue(), openBills());
  const Json saved = stored(text(result.bill, "id"))["cart"][0];
  EXPECT_FALSE(saved.contains("descriptionHTML"));
  EXPECT_FALSE(saved.contains("currentStock"));
  EXPECT_EQ(saved["photos"], (Json{{{"thumbnail", "/t1"}}}));
}

TEST_F(BillOperationsTest, ConfirmAddsToTheStoredLinesNotToTheDevicesCopy) {
  const Json bill = storedBill(waiter, {orderedLine("tea", 1, 50)});
  // Another device confirmed bread after this device's copy of the bill was made.
  store->update("bills", text(bill, "id"), {cloud::FieldChange::arrayUnion("cart", {orderedLine("bread", 1, 40)})});
  pending = {dish(1)};
  ASSERT_FALSE(confirmOrder(*store, waiter, bill, pending, catalogue(), openBills()).refusal);
  const Json saved = stored(text(bill, "id"));
  ASSERT_EQ(saved["cart"].size(), 3u);
  EXPECT_EQ(saved["cart"][1]["id"], "bread");
  EXPECT_EQ(saved["cart"][2]["id"], "dish");
}

TEST_F(BillOperationsTest, UnsavedBillWhoseNumberIsAlreadyOpenIsNotStoredTwice) {
  const Json bill = storedBill(waiter, {orderedLine("tea", 1, 50)});
  Json unsaved = bill;
  unsaved.erase("id");
  unsaved["cart"] = Json::array();
  pending = {dish(1)};
  ASSERT_FALSE(confirmOrder(*store, waiter, unsaved, pending, catalogue(), openBills()).refusal);
  EXPECT_EQ(store->query(cloud::Query("bills")).size(), 1u);
  EXPECT_EQ(stored(text(bill, "id"))["cart"].size(), 2u);
}

TEST_F(BillOperationsTest, ConfirmThatCannotBeWrittenLeavesNothingAndKeepsThePendingOrder) {
  const Json openBill = storedBill(waiter, Json::array());
  struct Case {
    const char* name;
    Json bill;
    std::function<void()> meanwhile;
    bool refused;  // else the write fails
  };
  const Case cases[] = {
      {"a drawn item deleted on another device", unsavedBill(waiter), [&] { store->remove("items", "oil"); }, false},
      {"a bill too large to store", [&] {
         Json big = unsavedBill(waiter);
         big["cart"] = {orderedLine("tea", 1, 50, {{"description", std::string(cloud::kMaxDocumentBytes, 'x')}})};
         return big;
       }(), [] {}, false},
      {"the bill settled on another device", openBill,
       [&] { store->update("bills", text(openBill, "id"), {cloud::FieldChange::set("active", false)}); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Json oil = store->get("items", "oil").data();
    const auto billsBefore = all("bills");
    c.meanwhile();
    pending = {dish(2)};
    if (c.refused) {
      const ConfirmResult result = confirmOrder(*store, waiter, c.bill, pending, catalogue(), openBills());
      ASSERT_TRUE(result.refusal);
      EXPECT_EQ(result.refusal->subHeader, "The bill is already closed");
    } else {
      EXPECT_THROW(confirmOrder(*store, waiter, c.bill, pending, catalogue(), openBills()), cloud::StoreError);
    }
    EXPECT_EQ(pending.size(), 1u) << "the order stays pending";
    EXPECT_EQ(store->get("items", "chips").data()["stocks"].size(), 1u) << "no stock drawn";
    EXPECT_EQ(ledgerSize(), 0u);
    EXPECT_EQ(all("bills").size(), billsBefore.size());
    if (!store->get("items", "oil").exists) store->set("items", "oil", oil);
  }
}

TEST_F(BillOperationsTest, LinesConfirmedToACombinedBillGoToTheConfirmingAdminsBill) {
  const Json amina = unsavedBill(waiter);
  const Json bill = storedBill(supervisor, {orderedLine("tea", 1, 50)},
                               {{"isCombined", true}, {"combinedBills", {amina}}});
  pending = {orderedLine("bread", 1, 40)};
  confirmOrder(*store, waiter, bill, pending, catalogue(), openBills());
  pending = {orderedLine("soda", 1, 60)};
  confirmOrder(*store, supervisor, bill, pending, catalogue(), openBills());
  const Json saved = stored(text(bill, "id"));
  EXPECT_EQ(saved["cart"].size(), 3u);
  ASSERT_EQ(saved["combinedBills"].size(), 2u);
  EXPECT_EQ(saved["combinedBills"][0]["cart"][0]["id"], "bread");
  EXPECT_EQ(saved["combinedBills"][1]["tableOwner"], "juma@duka.ke") << "a bill of its own for an admin without one";
  EXPECT_EQ(saved["combinedBills"][1]["cart"][0]["id"], "soda");
}

TEST_F(BillOperationsTest, DeletingAConfirmedLineGivesBackItsStockAndKeepsOtherLines) {
  pending = {dish(2), orderedLine("tea", 1, 50)};
  const Json bill = confirmOrder(*store, supervisor, unsavedBill(waiter), pending, catalogue(), openBills()).bill;
  store->update("bills", text(bill, "id"), {cloud::FieldChange::arrayUnion("cart", {orderedLine("bread", 1, 40)})});
  EXPECT_EQ(stockOf("chips"), 46);

  const Json line = bill["cart"][0];
  const AlertText noReason{"Failed to delete 😞", "", "You must give a reason for this action", {"Okay"}};
  EXPECT_EQ(deleteItemFromCart(*store, supervisor, bill, line, "  ", catalogue()), noReason);
  EXPECT_EQ(deleteItemFromCart(*store, waiter, bill, line, "spilt", catalogue())->message,
            "You Don't have permission to perform this action");
  EXPECT_EQ(stored(text(bill, "id"))["cart"].size(), 3u);

  EXPECT_FALSE(deleteItemFromCart(*store, supervisor, bill, line, "spilt", catalogue()));
  const Json saved = stored(text(bill, "id"));
  ASSERT_EQ(saved["cart"].size(), 2u);
  EXPECT_EQ(saved["cart"][0]["id"], "tea");
  EXPECT_EQ(saved["cart"][1]["id"], "bread") << "the line added on another device stays";
  EXPECT_EQ(saved["logs"].back(), billLogEntry("Deleting an already confirmed order", "spilt", now, "juma@duka.ke", 5, line));
  EXPECT_EQ(stockOf("chips"), 50);
  EXPECT_EQ(stockOf("oil"), 100);
  const auto logs = all("logs");
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0]["theLog"]["details"], "Deleted 2 dish from invoice: " + text(bill, "invoiceNumber") +
                                              "  a total of 600 Reason spilt");
  EXPECT_EQ(logs[0]["data"], saved);

  EXPECT_EQ(deleteItemFromCart(*store, supervisor, bill, line, "twice", catalogue())->message,
            "The item is no longer on the bill");
  EXPECT_EQ(stockOf("chips"), 50) << "nothing given back twice";
}

TEST_F(BillOperationsTest, DeletingALineOfACombinedBillTakesItOffItsBills) {
  const Json tea = orderedLine("tea", 2, 50);
  const Json a = storedBill(waiter, {tea});
  Json oneTea = tea;
  oneTea["orderQuantity"] = 1;
  Json b = newBill(supervisor);
  b["cart"] = {oneTea, orderedLine("bread", 1, 40)};
  Json merged = tea;
  merged["orderQuantity"] = 3;
  const Json bill = storedBill(supervisor, {merged, orderedLine("bread", 1, 40)},
                               {{"isCombined", true}, {"combinedBills", {a, b}}});
  ASSERT_FALSE(deleteItemFromCart(*store, supervisor, bill, merged, "returned", catalogue()));
  const Json saved = stored(text(bill, "id"));
  EXPECT_EQ(saved["combinedBills"][0]["cart"], Json::array());
  EXPECT_EQ(saved["combinedBills"][1]["cart"], (Json{orderedLine("bread", 1, 40)}));
}

TEST_F(BillOperationsTest, DeletingABill) {
  pending = {dish(1)};
  const Json open = confirmOrder(*store, waiter, unsavedBill(waiter), pending, catalogue(), openBills()).bill;
  Json settled = storedBill(waiter, {dish(1)});
  store->update("bills", text(settled, "id"), {cloud::FieldChange::set("active", false)});
  EXPECT_EQ(stockOf("chips"), 48);

  EXPECT_EQ(archiveBill(*store, waiter, open, "left", catalogue())->message,
            "You Don't have permission to perform this action");
  EXPECT_EQ(archiveBill(*store, supervisor, open, "", catalogue())->message, "You must give a reason for this action");
  EXPECT_EQ(archiveBill(*store, supervisor, settled, "refund", catalogue())->message,
            "You Don't have permission to perform this action")
      << "a settled bill is the owner's to delete";
  EXPECT_EQ(all("bills").size(), 2u);

  ASSERT_FALSE(archiveBill(*store, supervisor, open, "customer left", catalogue()));
  EXPECT_FALSE(stored(text(open, "id")).is_object());
  EXPECT_EQ(stockOf("chips"), 50) << "an open bill gives its draws back";
  const auto trash = all("trash");
  ASSERT_EQ(trash.size(), 1u);
  EXPECT_EQ(trash[0]["id"], open["id"]);
  EXPECT_EQ(trash[0]["cart"], open["cart"]);
  EXPECT_EQ(trash[0]["active"], false);
  EXPECT_EQ(trash[0]["billID"], open["id"]);
  EXPECT_EQ(trash[0]["archivedData"], (Json{{"date", now}, {"action", "Delete"}, {"reason", "customer left"}, {"by", "juma@duka.ke"}}));
  const auto logs = all("logs");
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0]["theLog"], trash[0]["theLog"]);
  EXPECT_EQ(logs[0]["theLog"]["logStatusCode"], 9);

  ActingContext owner = supervisor;
  owner.admin["owner"] = true;
  ASSERT_FALSE(archiveBill(*store, owner, settled, "refund", catalogue()));
  EXPECT_TRUE(all("bills").empty());
  EXPECT_EQ(stockOf("chips"), 50) << "a settled bill's sale keeps its stock";
  EXPECT_EQ(archiveBill(*store, owner, settled, "again", catalogue())->message, "The bill was already deleted");
}

TEST_F(BillOperationsTest, OwnershipChangesWithTheBillsLogAndALogDocument) {
  const Json bill = storedBill(waiter, {orderedLine("tea", 1, 50)});
  const Json juma = testing::adminRecord(0, "juma@duka.ke", "Juma", true);
  EXPECT_TRUE(transferOwnership(*store, waiter, bill, juma).has_value()) << "supervisors only";
  ASSERT_FALSE(transferOwnership(*store, supervisor, bill, juma));
  const Json saved = stored(text(bill, "id"));
  EXPECT_EQ(saved["tableOwner"], "juma@duka.ke");
  EXPECT_EQ(saved["tableOwnerName"], "Juma");
  EXPECT_EQ(saved["logs"].back(),
            billLogEntry("Transferred table Ownership", "from: amina@duka.ke to juma@duka.ke", now, "juma@duka.ke", 1));
  const auto logs = all("logs");
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0]["data"], saved);
  ASSERT_FALSE(transferOwnership(*store, supervisor, bill, juma));
  EXPECT_EQ(all("logs").size(), 1u) << "the present owner again changes nothing";
}

TEST_F(BillOperationsTest, CaptainOrderMarksTheTickedStoredLinesOnly) {
  const Json bill = storedBill(waiter, {orderedLine("tea", 1, 50), orderedLine("tea", 1, 50, {{"comment", "hot"}}),
                                        orderedLine("bread", 1, 40)});
  store->update("bills", text(bill, "id"), {cloud::FieldChange::arrayUnion("cart", {orderedLine("soda", 1, 60)})});
  Json ticked = bill["cart"];
  ticked[0]["printCO"] = true;
  ticked[1]["printCO"] = true;
  EXPECT_EQ(markCOPrinted(*store, waiter, bill, ticked), 2u);
  const Json cart = stored(text(bill, "id"))["cart"];
  ASSERT_EQ(cart.size(), 4u);
  EXPECT_EQ(cart[0]["cOPrinted"], true);
  EXPECT_EQ(cart[1]["cOPrinted"], true);
  EXPECT_EQ(cart[2]["cOPrinted"], false);
  EXPECT_EQ(cart[3]["id"], "soda") << "a line confirmed on another device stays";
  EXPECT_EQ(markCOPrinted(*store, waiter, bill, ticked), 0u) << "printed lines are not marked again";
}

}  // namespace
}  // namespace vendrika
