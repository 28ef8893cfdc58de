// Folding old stock history keeps every item's stock and sold figures exactly, and the lot the
// next sales are costed from.
#include "service/ledger_fold.h"

#include "tests/unit/service/service_fixture.h"
#include "ui/catalogue/stock.h"
#include "ui/sales/line_cost.h"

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

// The lot a sale is costed from at each stock figure a sale can meet before more stock comes:
// the stock on hand and below it (open orders only lower it), at every quantity of the item's
// lists and just below it, where the pick can change.
std::vector<Json> lotsPicked(const Json& item, const Json& figuresFrom) {
  const double onHand = calcStocks(figuresFrom);
  std::vector<double> figures = {onHand, onHand / 2, 0};
  for (const Json& entry : figuresFrom["stocks"]) {
    const double quantity = num(entry, "quantity");
    for (double figure : {quantity, std::nextafter(quantity, -INFINITY)})
      if (figure <= onHand) figures.push_back(figure);
  }
  std::vector<Json> picked;
  for (double figure : figures) {
    const Json* lot = usableStockEntry(item, figure);
    picked.push_back(lot ? *lot : Json());
  }
  return picked;
}
void expectSameCosting(const Json& before, const Json& after) {
  EXPECT_EQ(lotsPicked(after, before), lotsPicked(before, before)) << before.dump();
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

TEST_F(DataCleaningTest, FiguresAndCostingAreEqualBeforeAndAfterOnAVariedStore) {
  struct Case {
    Json fields;
    std::size_t oldLotsKept;  // old stock entries a sale can still be costed from
  };
  const std::vector<Case> items = {
      // whole numbers: received, sold, adjusted
      {{{"sales", {sale(3, old), sale(2, old + 1), sale(1, recent)}},
        {"stocks", {stock(10, old, {{"buyingPrice", 80}}), stock(-2, old + 5, {{"adjustStock", true}, {"buyingPrice", 80}}),
                    stock(6, recent, {{"buyingPrice", 90}})}}},
       0},
      // linked draws of fractions of a bottle, and a split of one unit into 24
      {{{"sales", {sale(0.5, old), sale(0.25, old), sale(0.1, recent)}},
        {"stocks", {stock(12, old, {{"buyingPrice", 1200}}), stock(-0.1, old + 1, {{"sellByDate", nullptr}}),
                    stock(-0.2, old + 2, {{"sellByDate", nullptr}}), stock(-1, old + 3, {{"buyingPrice", 1200}}),
                    stock(-0.3, recent, {{"sellByDate", nullptr}}), stock(-0.7, recent + 1)}}},
       0},
      // the old lot of a sub-item still costs its sales: it stays
      {{{"subItem", true}, {"stocks", {stock(24, old, {{"buyingPrice", 50}}), stock(24, recent, {{"buyingPrice", 50}})}},
        {"sales", {sale(1.0 / 3, old), sale(2.0 / 3, old), sale(0.1, recent), sale(0.2, recent)}}},
       1},
      // quantities stored as text, and text that is no number
      {{{"sales", {sale("5", old), sale(" 2.5 ", old), sale("abc", old), sale("1", recent)}},
        {"stocks", {stock("20", old), stock("x", old), stock(true, old), stock(3, recent)}}},
       0},
      // an older item stored with a starting stock, and entries without a time
      {{{"startingStock", 7.3}, {"sales", {sale(0.7, old), Json{{"saleID", "B0"}, {"quantity", 1.1}}}},
        {"stocks", {stock(0.45, old), Json{{"stockID", "S0"}, {"quantity", 2.2}}, stock(0.15, recent)}}},
       0},
      // an earlier balance folds again with what has aged since
      {{{"sales", {Json{{"saleID", kBalanceBroughtForward}, {"quantity", 40.4}, {"time", old - 100 * kDay}}, sale(1.3, old)}},
        {"stocks", {Json{{"stockID", kBalanceBroughtForward}, {"quantity", 90.9}, {"time", old - 100 * kDay}},
                    stock(-0.3, old), stock(5, recent)}}},
       0},
  };
  std::vector<std::string> ids;
  std::vector<Json> before;
  for (const Case& c : items) {
    ids.push_back(addItem(c.fields));
    before.push_back(store->get("items", ids.back()).data());
  }

  const auto response = clean();
  ASSERT_EQ(response.status, 200) << response.body;
  EXPECT_EQ(answer(response), (Json{{"requestRecleaning", false}, {"time", now}}));

  const auto isOld = [&](const Json& entry) {
    return entry.value("saleID", entry.value("stockID", "")) != kBalanceBroughtForward && num(entry, "time") < now - 90 * kDay;
  };
  for (std::size_t i = 0; i < ids.size(); ++i) {
    SCOPED_TRACE(i);
    const Json after = store->get("items", ids[i]).data();
    EXPECT_EQ(figuresOf(after), figuresOf(before[i]));
    expectSameCosting(before[i], after);
    EXPECT_EQ(countOf(after["sales"], "saleID"), 1u);
    EXPECT_EQ(std::count_if(after["sales"].begin(), after["sales"].end(), isOld), 0);
    EXPECT_EQ(static_cast<std::size_t>(std::count_if(after["stocks"].begin(), after["stocks"].end(), isOld)),
              items[i].oldLotsKept);
    EXPECT_EQ(countOf(after["stocks"], "stockID"), items[i].oldLotsKept == 0 ? 1u : 0u);
  }

  // The first item in detail: the recent entries stay as they were, the balance follows them;
  // the stock balance is an opening quantity, not a lot to cost from.
  const Json first = store->get("items", ids[0]).data();
  EXPECT_EQ(first["sales"],
            Json::array({items[0].fields["sales"][2], {{"saleID", kBalanceBroughtForward}, {"quantity", 5}, {"time", old + 1}}}));
  EXPECT_EQ(first["stocks"], Json::array({items[0].fields["stocks"][2],
                                          {{"stockID", kBalanceBroughtForward}, {"quantity", 8}, {"time", old + 5}}}));

  // A second cleaning finds nothing more to fold.
  const Json settled = store->get("items", ids[1]).data();
  EXPECT_EQ(answer(clean())["requestRecleaning"], false);
  EXPECT_EQ(store->get("items", ids[1]).data(), settled);
}

// The usable lot is the first, in stored order, whose quantity is above 0 and not above the
// stock, with a buying price set and not 0: folding must leave it the lot of the next sales.
TEST_F(DataCleaningTest, TheNextSalesAreCostedFromTheSameLot) {
  const auto lot = [&](double quantity, double price, int64_t time) {
    return stock(quantity, time, {{"buyingPrice", price}});
  };
  const auto balance = [&](double quantity, int64_t time, const Json& extra = Json::object()) {
    Json entry{{"stockID", kBalanceBroughtForward}, {"quantity", quantity}, {"time", time}};
    entry.update(extra);
    return entry;
  };
  struct Case {
    const char* name;
    Json stocks;
    double sold;  // sold long ago
    std::vector<std::size_t> stay;  // positions of the old stock entries that stay
  };
  const std::vector<Case> cases = {
      {"three old lots, five sold: the first still costs, the others fold",
       {lot(10, 50, old), lot(10, 55, old + 1), lot(10, 60, old + 2)}, 5, {0}},
      {"a smaller lot after the first costs once the stock falls below the first",
       {lot(30, 40, old), lot(8, 45, old + 1), lot(20, 50, recent)}, 20, {0, 1}},
      {"lots larger than the stock, without a price or at a price of 0 never cost",
       {lot(10, 50, old), stock(4, old + 1), lot(3, 0, old + 2), stock(-1, old + 3, {{"adjustStock", true}}),
        lot(2, 65, old + 4), lot(6, 70, recent)},
       15, {4}},
      {"no lot is usable: everything old folds and the balance costs nothing",
       {lot(10, 50, old), lot(10, 55, old + 1)}, 15, {}},
      {"an earlier balance priced as a lot is still the usable one",
       {balance(12, old - 100 * kDay, {{"buyingPrice", 45}}), lot(40, 50, old), lot(20, 55, recent)}, 50, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Json item{{"storeID", storeId}, {"sales", {sale(c.sold, old)}}, {"stocks", c.stocks}};
    const std::string id = store->add("items", item);
    clean();
    const Json after = store->get("items", id).data();
    EXPECT_EQ(figuresOf(after), figuresOf(item));
    expectSameCosting(item, after);

    Json expected = Json::array();
    for (std::size_t i = 0; i < c.stocks.size(); ++i)
      if (num(c.stocks[i], "time") >= now - 90 * kDay || std::find(c.stay.begin(), c.stay.end(), i) != c.stay.end())
        expected.push_back(c.stocks[i]);
    const std::size_t folded = c.stocks.size() - expected.size();
    ASSERT_EQ(after["stocks"].size(), expected.size() + (folded > 0)) << after["stocks"].dump();
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(after["stocks"][i], expected[i]);
    if (folded > 0) {
      EXPECT_FALSE(after["stocks"].back().contains("buyingPrice")) << after["stocks"].back().dump();
    }
  }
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
TEST(LedgerFold, KeepsFiguresToTheLastDigitAndTheCostingOnRandomHistories) {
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
        Json entry{{std::string(list) == "sales" ? "saleID" : "stockID", "E" + std::to_string(i)},
                   {"quantity", std::round(quantity(random) * scale) / scale},
                   {"time", now - age(random) * kDay}};
        if (std::string(list) == "stocks" && digits(random) > 0) entry["buyingPrice"] = 10 * digits(random);
        item[list].push_back(std::move(entry));
      }
    }
    const auto folds = foldItemLedgers(item, cutoff);
    folded += !folds.empty();
    const Json after = applied(item, folds);
    ASSERT_EQ(figuresOf(after), figuresOf(item)) << item.dump();
    expectSameCosting(item, after);
  }
  EXPECT_GT(folded, 240);
}

}  // namespace
}  // namespace vendrika::service::testing
