// Folding a client's oldest transactions keeps the balance to the cent.
#include "service/client_fold.h"

#include "tests/unit/service/service_fixture.h"
#include "ui/common/money.h"
#include "ui/sales/clients.h"

namespace vendrika::service::testing {
namespace {

Json entry(const char* type, double amount, int64_t time) {
  return Json{{"amount", number(amount)}, {"time", time}, {"description", "d"}, {"type", type}};
}

Json clientWith(const Json& transactions) { return Json{{"name", "Achieng"}, {"transactions", transactions}}; }

TEST(ClientFold, TheBroughtForwardEntryCarriesTheNetOfTheOldEntries) {
  const int64_t cutoff = 40;  // entries before it are old
  struct Case {
    const char* name;
    Json transactions;
    // Null differs from a list equal to the recent entries: null means the function returns
    // nothing, while the equal list means old entries folded to zero and left no balance entry.
    Json expected;  // null: nothing to fold
  };
  const Json recent = Json::array({entry("Debt", 70, 50), entry("Pay", 20, 60)});
  auto with = [&](const std::vector<Json>& older) {
    Json list = older;
    list.insert(list.end(), recent.begin(), recent.end());
    return list;
  };
  // The balance comes first and bears the latest time among the folded entries, not that of the
  // last one listed: debts of 1000 at 10 and 500 at 30 with a payment of 600 at 20 give a debt of
  // 900 at 30.
  auto broughtForward = [&](const char* type, double amount, int64_t time) {
    Json list = Json::array({Json{{"type", type}, {"amount", amount}, {"time", time}, {"description", "Balance brought forward"}}});
    list.insert(list.end(), recent.begin(), recent.end());
    return list;
  };
  // As the only old entry it stays as it is. With debts of 100 and 1 it counts as a payment: 101 -
  // 40 leaves a debt of 61.
  const Json earlierBalance{{"type", "Pay"}, {"amount", 40}, {"time", 5}, {"description", "Balance brought forward"}};
  // The net is taken in cents because doubles drift: 0.1 + 0.2 - 0.3 is about 5.6e-17 rather than
  // 0, which would leave a stray entry. The sign picks the type: 100 - 150.5 - 0.25 is -50.75, so
  // a payment of 50.75. A Credit of 5 adds like a debt: 5 + 1 - 2 gives 4.
  const Case cases[] = {
      {"only recent entries: nothing folds", recent, nullptr},
      {"a lone earlier brought-forward entry stays", with({earlierBalance}), nullptr},
      {"one old entry folds, however short the list", with({entry("Debt", 1, 10)}), broughtForward("Debt", 1, 10)},
      {"debts outweigh payments", with({entry("Debt", 1000, 10), entry("Debt", 500, 30), entry("Pay", 600, 20)}),
       broughtForward("Debt", 900, 30)},
      {"payments outweigh debts", with({entry("Debt", 100, 10), entry("Pay", 150.5, 20), entry("Pay", 0.25, 5)}),
       broughtForward("Pay", 50.75, 20)},
      {"a net of zero leaves no entry", with({entry("Debt", 0.1, 10), entry("Debt", 0.2, 20), entry("Pay", 0.3, 30)}),
       recent},
      {"binary fractions are summed in cents", with({entry("Debt", 0.1, 10), entry("Debt", 0.2, 20), entry("Debt", 1.1, 30)}),
       broughtForward("Debt", 1.4, 30)},
      {"an entry of another type counts as a debt", with({entry("Credit", 5, 10), entry("Pay", 2, 20), entry("Debt", 1, 15)}),
       broughtForward("Debt", 4, 20)},
      {"an earlier brought-forward entry folds again",
       with({earlierBalance, entry("Debt", 100, 10), entry("Debt", 1, 20)}), broughtForward("Debt", 61, 20)},
      {"an entry without a time counts as old",
       with({Json{{"amount", 12}, {"description", "d"}, {"type", "Debt"}}}), broughtForward("Debt", 12, 0)},
      {"old and recent entries interleaved: the recent ones keep their order",
       Json::array({entry("Debt", 5, 50), entry("Debt", 300, 10), entry("Pay", 20, 60), entry("Pay", 100, 30)}),
       Json::array({Json{{"type", "Debt"}, {"amount", 200}, {"time", 30}, {"description", "Balance brought forward"}},
                    entry("Debt", 5, 50), entry("Pay", 20, 60)})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto folded = foldClientTransactions(clientWith(c.transactions), cutoff);
    if (c.expected.is_null()) {
      EXPECT_FALSE(folded);
      continue;
    }
    ASSERT_TRUE(folded);
    EXPECT_EQ(*folded, c.expected);
    // The hand-written expected list is checked here as well: it equals the folded one, so a wrong
    // sum in the table would show as a changed balance.
    EXPECT_EQ(toCents(clientBalance(clientWith(*folded))), toCents(clientBalance(clientWith(c.transactions))));
  }
}

constexpr int64_t kDay = 24 * 60 * 60 * 1000;

class ClientCleaningTest : public ServiceTest {
 protected:
  ClientCleaningTest() : storeId(createStore("owner@duka.co.ke")) {}

  // `old` entries from 200 days ago, then `recentOnes` from the last ten days.
  std::string addClient(int old, int recentOnes, const std::string& collection = "storeClients") {
    Json transactions = Json::array();
    for (int i = 0; i < old + recentOnes; ++i) {
      // Old and recent entries lie far on either side of the age limit, and adding i milliseconds
      // keeps the times distinct and rising, so the last old entry is also the latest.
      const int64_t time = i < old ? now - 200 * kDay + i : now - 10 * kDay + i;
      // Every third entry is a payment. Seven old ones give debts of 141.50 and payments of 66.66,
      // a net debt of 74.84; as it is not zero, the fold leaves a balance entry.
      transactions.push_back(i % 3 == 2 ? entry("Pay", 33.33, time) : entry("Debt", 25.5 + i, time));
    }
    return store->add(collection, Json{{"storeID", storeId}, {"name", "Client"}, {"transactions", transactions}});
  }
  Json client(const std::string& id, const std::string& collection = "storeClients") {
    return store->get(collection, id).data();
  }
  http::HttpResponse clean() { return post("/v1/data_cleaning", Json{{"storeID", storeId}}, "owner@duka.co.ke"); }

  std::string storeId;
};

TEST_F(ClientCleaningTest, OldTransactionsOfBothModesFoldAndRecentOnesStay) {
  // A long recent list stays whole: age decides, not length.
  const std::string mixed = addClient(7, 3), busy = addClient(0, 300), training = addClient(8, 2, "training-storeClients");
  const Json before = client(mixed), busyBefore = client(busy);
  const double trainingBalance = clientBalance(client(training, "training-storeClients"));

  EXPECT_EQ(answer(clean())["requestRecleaning"], false);
  const Json after = client(mixed);
  // Seven old entries become one balance, and the three recent ones follow it.
  ASSERT_EQ(after["transactions"].size(), 4u);
  EXPECT_EQ(after["transactions"][0]["description"], "Balance brought forward");
  EXPECT_EQ(after["transactions"][0]["time"], before["transactions"][6]["time"]);
  EXPECT_EQ(Json(std::vector<Json>(after["transactions"].begin() + 1, after["transactions"].end())),
            Json(std::vector<Json>(before["transactions"].end() - 3, before["transactions"].end())));
  EXPECT_EQ(toCents(clientBalance(after)), toCents(clientBalance(before)));
  EXPECT_EQ(client(busy), busyBefore);
  EXPECT_EQ(client(training, "training-storeClients")["transactions"].size(), 3u);
  EXPECT_EQ(toCents(clientBalance(client(training, "training-storeClients"))), toCents(trainingBalance));

  // Folded once, a list waits until more of it ages.
  EXPECT_EQ(answer(clean())["requestRecleaning"], false);
  // The balance is now the sole old entry, and a lone one is not folded again, so the client must
  // match to the last field.
  EXPECT_EQ(client(mixed), after);
}

TEST_F(ClientCleaningTest, ClientsShareTheBatchWithItems) {
  context.cleaningBatchSize = 2;
  for (int i = 0; i < 3; ++i) addClient(6, 3);
  // Three clients can fold and two fit in a batch, so 3 - 2 = 1 is left for the next call.
  EXPECT_EQ(answer(clean()), (Json{{"requestRecleaning", true}, {"remaining", 1}}));
  EXPECT_EQ(answer(clean())["requestRecleaning"], false);
  for (const auto& document : store->query(cloud::Query("storeClients")))
    EXPECT_EQ(document.data()["transactions"].size(), 4u);
}

}  // namespace
}  // namespace vendrika::service::testing
