// Folding old stock history keeps every item's stock and sold figures exactly.
#include "service/ledger_fold.h"

#include "tests/unit/service/service_fixture.h"
#include "ui/catalogue/stock.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace vendrika::service::testing {
namespace {

constexpr int64_t kDay = 24 * 60 * 60 * 1000;

struct Figures {
  double stock;
  double sold;
  bool operator==(const Figures&) const = default;
};
Figures figuresOf(const Json& item) { return {calcStocks(item), calcSales(item)}; }

// The item once the folds are written: each list loses the folded entries (array remove) and
// gains its balance at the end (array union).
Json applied(const Json& item, const std::vector<LedgerFold>& folds) {
  Json result = item;
  for (const LedgerFold& fold : folds) {
    Json entries = Json::array();
    for (const Json& entry : item[fold.list])
      if (std::find(fold.removed.begin(), fold.removed.end(), entry) == fold.removed.end()) entries.push_back(entry);
    entries.push_back(fold.balance);
    result[fold.list] = std::move(entries);
  }
  return result;
}

std::size_t countOf(const Json& entries, const char* idField) {
  std::size_t n = 0;
  for (const Json& entry : entries) n += entry.value(idField, "") == kBalanceBroughtForward;
  return n;
}

class DataCleaningTest : public ServiceTest {
 protected:
  DataCleaningTest() : storeId(createStore("owner@duka.co.ke")), old(now - 200 * kDay), recent(now - 10 * kDay) {
    addMember(storeId, "cashier@duka.co.ke", 1);
  }

  std::string addItem(const Json& fields, const std::string& collection = "items", const std::string& owner = "") {
    Json item{{"storeID", owner.empty() ? storeId : owner}, {"name", "item"}, {"sales", Json::array()},
              {"stocks", Json::array()}};
    item.update(fields);
    return store->add(collection, item);
  }
  Json stock(const Json& quantity, int64_t time, const Json& extra = Json::object()) {
    Json entry{{"stockID", "S" + std::to_string(++serial)}, {"quantity", quantity}, {"time", time}};
    entry.update(extra);
    return entry;
  }
  Json sale(const Json& quantity, int64_t time) {
    return Json{{"saleID", "B" + std::to_string(++serial)}, {"quantity", quantity}, {"time", time}};
  }
  http::HttpResponse clean() { return post("/v1/data_cleaning", Json{{"storeID", storeId}}, "cashier@duka.co.ke"); }

  std::string storeId;
  int64_t old, recent;
  int serial = 0;
};

TEST_F(DataCleaningTest, FiguresAreEqualBeforeAndAfterOnAVariedStore) {
  const std::vector<Json> items = {
      // whole numbers: received, sold, adjusted
      {{"sales", {sale(3, old), sale(2, old + 1), sale(1, recent)}},
       {"stocks", {stock(10, old, {{"buyingPrice", 80}}), stock(-2, old + 5, {{"adjustStock", true}, {"buyingPrice", 80}}),
                   stock(6, recent, {{"buyingPrice", 90}})}}},
      // linked draws of fractions of a bottle, and a split of one unit into 24
      {{"sales", {sale(0.5, old), sale(0.25, old), sale(0.1, recent)}},
       {"stocks", {stock(12, old, {{"buyingPrice", 1200}}), stock(-0.1, old + 1, {{"sellByDate", nullptr}}),
                   stock(-0.2, old + 2, {{"sellByDate", nullptr}}), stock(-1, old + 3, {{"buyingPrice", 1200}}),
                   stock(-0.3, recent, {{"sellByDate", nullptr}}), stock(-0.7, recent + 1)}}},
      {{"subItem", true}, {"stocks", {stock(24, old, {{"buyingPrice", 50}}), stock(24, recent, {{"buyingPrice", 50}})}},
       {"sales", {sale(1.0 / 3, old), sale(2.0 / 3, old), sale(0.1, recent), sale(0.2, recent)}}},
      // quantities stored as text, and text that is no number
      {{"sales", {sale("5", old), sale(" 2.5 ", old), sale("abc", old), sale("1", recent)}},
       {"stocks", {stock("20", old), stock("x", old), stock(true, old), stock(3, recent)}}},
      // an older item stored with a starting stock, and entries without a time
      {{"startingStock", 7.3}, {"sales", {sale(0.7, old), Json{{"saleID", "B0"}, {"quantity", 1.1}}}},
       {"stocks", {stock(0.45, old), Json{{"stockID", "S0"}, {"quantity", 2.2}}, stock(0.15, recent)}}},
      // an earlier balance folds again with what has aged since
      {{"sales", {Json{{"saleID", kBalanceBroughtForward}, {"quantity", 40.4}, {"time", old - 100 * kDay}}, sale(1.3, old)}},
       {"stocks", {Json{{"stockID", kBalanceBroughtForward}, {"quantity", 90.9}, {"time", old - 100 * kDay}}, stock(-0.3, old),
                   stock(5, recent)}}},
  };
  std::vector<std::string> ids;
  std::vector<Figures> before;
  for (const Json& fields : items) {
    ids.push_back(addItem(fields));
    before.push_back(figuresOf(store->get("items", ids.back()).data()));
  }

  const auto response = clean();
  ASSERT_EQ(response.status, 200) << response.body;
  EXPECT_EQ(answer(response), (Json{{"requestRecleaning", false}, {"time", now}}));

  for (std::size_t i = 0; i < ids.size(); ++i) {
    SCOPED_TRACE(i);
    const Json after = store->get("items", ids[i]).data();
    EXPECT_EQ(figuresOf(after), before[i]);
    EXPECT_EQ(countOf(after["sales"], "saleID"), 1u);
    EXPECT_EQ(countOf(after["stocks"], "stockID"), 1u);
    for (const char* list : {"sales", "stocks"}) {
      for (const Json& entry : after[list]) {
        if (entry.value("saleID", entry.value("stockID", "")) != kBalanceBroughtForward) {
          EXPECT_GE(num(entry, "time"), now - 90 * kDay) << entry.dump();
        }
      }
    }
  }

  // The first item in detail: the recent entries stay as they were, the balance follows them.
  const Json first = store->get("items", ids[0]).data();
  EXPECT_EQ(first["sales"], Json::array({items[0]["sales"][2], {{"saleID", kBalanceBroughtForward}, {"quantity", 5}, {"time", old + 1}}}));
  EXPECT_EQ(first["stocks"],
            Json::array({items[0]["stocks"][2],
                         {{"stockID", kBalanceBroughtForward}, {"quantity", 8}, {"time", old + 5}, {"buyingPrice", 80}}}));

  // A second cleaning finds nothing more to fold.
  const Json settled = store->get("items", ids[1]).data();
  EXPECT_EQ(answer(clean())["requestRecleaning"], false);
  EXPECT_EQ(store->get("items", ids[1]).data(), settled);
}

TEST_F(DataCleaningTest, LeavesRecentHistoryOtherStoresAndLoneBalancesAlone) {
  const std::string other = createStore("rival@shop.co.ke", "rival");
  const std::vector<std::pair<std::string, std::string>> untouched = {
      {"items", addItem(Json{{"sales", {sale(1, recent)}}, {"stocks", {stock(4, recent)}}})},
      {"items", addItem(Json{{"sales", {Json{{"saleID", kBalanceBroughtForward}, {"quantity", 3}, {"time", old}}}}})},
      {"items", addItem(Json{{"sales", {sale(1, old), sale(2, old)}}}, "items", other)},
  };
  std::vector<Json> before;
  for (const auto& [collection, id] : untouched) before.push_back(store->get(collection, id).data());
  const std::string training = addItem(Json{{"sales", {sale(1, old), sale(2, old)}}}, "training-items");

  EXPECT_EQ(answer(clean())["requestRecleaning"], false);
  for (std::size_t i = 0; i < untouched.size(); ++i)
    EXPECT_EQ(store->get(untouched[i].first, untouched[i].second).data(), before[i]) << i;
  EXPECT_EQ(store->get("training-items", training).data()["sales"],
            Json::array({{{"saleID", kBalanceBroughtForward}, {"quantity", 3}, {"time", old}}}));
}

TEST_F(DataCleaningTest, WorksInBatchesAndAsksToBeCalledAgain) {
  context.cleaningBatchSize = 2;
  for (int i = 0; i < 5; ++i) addItem(Json{{"sales", {sale(i, old), sale(1, old)}}});
  const auto foldedCount = [&] {
    int folded = 0;
    for (const auto& item : store->query(cloud::Query("items"))) folded += item.data()["sales"].size() == 1;
    return folded;
  };
  EXPECT_EQ(answer(clean()), (Json{{"requestRecleaning", true}, {"remaining", 3}}));
  EXPECT_EQ(foldedCount(), 2);
  EXPECT_EQ(answer(clean()), (Json{{"requestRecleaning", true}, {"remaining", 1}}));
  EXPECT_EQ(foldedCount(), 4);
  EXPECT_EQ(answer(clean()), (Json{{"requestRecleaning", false}, {"time", now}}));
  EXPECT_EQ(foldedCount(), 5);
}

TEST_F(DataCleaningTest, TheStoreHoldsWhatTheFoldsDescribe) {
  const Json item{{"storeID", storeId},
                  {"sales", {sale(0.1, old), sale(0.2, old), sale(0.3, recent), sale(0.1, old + 1)}},
                  {"stocks", {stock(1.1, old, {{"buyingPrice", 10}}), stock(2.2, recent), stock(3.3, old, {{"buyingPrice", 0}})}}};
  const std::string id = store->add("items", item);
  const auto folds = foldItemLedgers(item, now - 90 * kDay);
  ASSERT_EQ(folds.size(), 2u);
  clean();
  EXPECT_EQ(store->get("items", id).data(), applied(item, folds));
}

// Random histories of fractional quantities, where the order of a floating-point sum shows.
TEST(LedgerFold, KeepsFiguresToTheLastDigitOnRandomHistories) {
  std::mt19937_64 random(20240131);
  std::uniform_real_distribution<double> quantity(-3, 30);
  std::uniform_int_distribution<int> count(0, 40), age(0, 200), digits(0, 3);
  const int64_t now = 1'750'000'000'000, cutoff = now - 90 * kDay;
  int folded = 0;
  for (int n = 0; n < 300; ++n) {
    Json item{{"sales", Json::array()}, {"stocks", Json::array()}};
    if (n % 7 == 0) item["startingStock"] = quantity(random);
    for (const char* list : {"sales", "stocks"}) {
      for (int i = count(random); i > 0; --i) {
        const double scale = std::pow(10.0, digits(random));
        item[list].push_back({{std::string(list) == "sales" ? "saleID" : "stockID", "E" + std::to_string(i)},
                              {"quantity", std::round(quantity(random) * scale) / scale},
                              {"time", now - age(random) * kDay}});
      }
    }
    const auto folds = foldItemLedgers(item, cutoff);
    folded += !folds.empty();
    const Json after = applied(item, folds);
    ASSERT_EQ(figuresOf(after), figuresOf(item)) << item.dump();
  }
  EXPECT_GT(folded, 240);
}

}  // namespace
}  // namespace vendrika::service::testing
