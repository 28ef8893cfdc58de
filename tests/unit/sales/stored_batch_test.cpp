// A bill written on another device between this device's read and its write: the write is made
// again from the bill as it then is, and gives up with a StoreError when the bill keeps changing.
#include "ui/sales/stored_batch.h"

#include "tests/unit/sales/bill_store_fixture.h"
#include "ui/sales/bill_operations.h"

#include <functional>

namespace vendrika {
namespace {

using testing::orderedLine;

// The store, with another device's write after every read of a document for the next `times`.
class BusyStore final : public cloud::DocumentStore {
 public:
  explicit BusyStore(cloud::DocumentStore& inner) : inner_(inner) {}
  std::function<void()> otherDevice;
  int times = 0;

  cloud::Document get(const std::string& c, const std::string& id) override {
    cloud::Document document = inner_.get(c, id);
    if (times > 0 && otherDevice) {
      --times;
      otherDevice();
    }
    return document;
  }
  bool commit(const cloud::WriteBatch& batch) override { return inner_.commit(batch); }
  std::string add(const std::string& c, const Json& data) override { return inner_.add(c, data); }
  void set(const std::string& c, const std::string& id, const Json& data) override { inner_.set(c, id, data); }
  void update(const std::string& c, const std::string& id, const std::vector<cloud::FieldChange>& changes) override {
    inner_.update(c, id, changes);
  }
  void remove(const std::string& c, const std::string& id) override { inner_.remove(c, id); }
  bool create(const std::string& c, const std::string& id, const Json& data) override { return inner_.create(c, id, data); }
  bool updateIf(const std::string& c, const std::string& id, const std::string& path, const Json& expected,
                const std::vector<cloud::FieldChange>& changes) override {
    return inner_.updateIf(c, id, path, expected, changes);
  }
  bool modify(const std::string& c, const std::string& id, const cloud::DocumentEdit& edit) override {
    return inner_.modify(c, id, edit);
  }
  std::vector<cloud::Document> query(const cloud::Query& query) override { return inner_.query(query); }
  cloud::Subscription listen(const cloud::Query& query, cloud::QueryCallback onNext, cloud::ErrorCallback onError) override {
    return inner_.listen(query, std::move(onNext), std::move(onError));
  }
  cloud::Subscription listenChanges(const cloud::Query& query, cloud::QueryChangesCallback onNext,
                                    cloud::ErrorCallback onError) override {
    return inner_.listenChanges(query, std::move(onNext), std::move(onError));
  }
  cloud::Subscription listenDocument(const std::string& c, const std::string& id, cloud::DocumentCallback onNext,
                                     cloud::ErrorCallback onError) override {
    return inner_.listenDocument(c, id, std::move(onNext), std::move(onError));
  }

 private:
  cloud::DocumentStore& inner_;
};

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
  EXPECT_THROW(confirmOrder(busy, waiter, bill, pending, catalogue(), openBills()), cloud::StoreError);
  EXPECT_EQ(pending.size(), 1u);
  const Json cart = stored(billId)["cart"];
  EXPECT_EQ(cart.size(), 1u + confirmedElsewhere);
  for (const Json& line : cart) EXPECT_NE(line["id"], "bread");
}

}  // namespace
}  // namespace vendrika
