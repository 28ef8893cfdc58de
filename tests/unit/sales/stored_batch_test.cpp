// A bill written on another device between this device's read and its write: the write is made
// again from the bill as it then is, and gives up with a StoreError when the bill keeps changing.
#include "ui/catalogue/stored_batch.h"

#include "tests/unit/busy_store.h"
#include "tests/unit/sales/bill_store_fixture.h"
#include "ui/sales/bill_operations.h"

namespace vendrika {
namespace {

using testing::BusyStore;
using testing::orderedLine;

class StoredBatchTest : public testing::BillStoreTest {
 protected:
  BusyStore busy{*store};
  int confirmedElsewhere = 0;

  void SetUp() override {
    busy.otherDevice = [this] {
      const std::string id = std::to_string(++confirmedElsewhere);
      store->update("bills", billId, {cloud::FieldChange::arrayUnion("cart", {orderedLine(id.c_str(), 1, 10)})});
    };
  }
  std::string billId;
};

TEST_F(StoredBatchTest, WriteRacedByAnotherDeviceIsMadeAgainOnTheNewBill) {
  const Json bill = storedBill(waiter, {orderedLine("tea", 1, 50)});
  billId = text(bill, "id");
  Json ticked = bill["cart"];
  ticked[0]["printCO"] = true;
  busy.times = 2;
  EXPECT_EQ(markCOPrinted(busy, waiter, bill, ticked), 1u);
  const Json cart = stored(billId)["cart"];
  ASSERT_EQ(cart.size(), 3u) << "both lines confirmed elsewhere stay";
  EXPECT_EQ(cart[0]["cOPrinted"], true);
  EXPECT_EQ(cart[2]["id"], "2");
}

TEST_F(StoredBatchTest, BillThatKeepsChangingIsLeftAsTheOtherDevicesMadeIt) {
  const Json bill = storedBill(waiter, {orderedLine("tea", 1, 50)});
  billId = text(bill, "id");
  Json pending = Json::array({orderedLine("bread", 1, 40)});
  busy.times = 100;
  EXPECT_THROW(confirmOrder(busy, waiter, bill, pending, catalogue()), cloud::StoreError);
  EXPECT_EQ(pending.size(), 1u);
  const Json cart = stored(billId)["cart"];
  EXPECT_EQ(cart.size(), 1u + confirmedElsewhere);
  for (const Json& line : cart) EXPECT_NE(line["id"], "bread");
}

}  // namespace
}  // namespace vendrika
