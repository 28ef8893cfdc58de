#pragma once
// The large store the store benchmarks open: 10,000 tracked items in one folder and 500 open
// bills of 10 lines served by five members, in a store owned by one signed-in account whose
// device restores it. The owner, a supervisor, sees every bill's card on the sale page.
#include "tests/ui/app_fixture.h"
#include "ui/cloud/auth_session.h"

#include <string>
#include <vector>

namespace vendrika::bench {

struct LargeStore {
  std::vector<std::string> itemIds;
  std::vector<std::string> billIds;
};

inline LargeStore seedLargeStore(testing::AppFixture& f, int items = 10000, int openBills = 500, int linesPerBill = 10) {
  auto signedIn = f.createAccount("owner@duka.ke", "Str0ng!pass");
  f.cloud().devices->setSealed("test-device", cloud::kRefreshTokenKey, signedIn.refreshToken);
  const Json owner{{"id", 0}, {"owner", true}, {"details", {{"email", "owner@duka.ke"}}}, {"roles", {{"sale", true}, {"supervisor", true}}}};
  f.store().set("storesAdmins", "s1",
                Json{{"name", "Duka"}, {"admins", {"owner@duka.ke"}}, {"adminsDetails", {owner}},
                     {"lastDataCleaned", 9e15}});
  f.store().set("stores", "s1", Json{{"name", "Duka"}, {"userName", "duka"}, {"folders", {{{"name", "Drinks"}, {"subFolders", Json::array()}}}}});
  LargeStore store;
  for (int i = 0; i < items; ++i) {
    store.itemIds.push_back(f.store().add(
        "items", Json{{"storeID", "s1"}, {"active", true}, {"name", "item " + std::to_string(i)},
                      {"type", "track stock"}, {"trackStock", true}, {"folder", "/Drinks"}, {"markedPrice", 100},
                      {"stocks", {{{"quantity", 50}, {"time", i}, {"buyingPrice", 60}}}},
                      {"sales", {{{"quantity", 3}, {"time", i}}}}}));
  }
  for (int b = 0; b < openBills; ++b) {
    Json cart = Json::array();
    for (int l = 0; l < linesPerBill; ++l)
      cart.push_back(Json{{"id", store.itemIds[(b * linesPerBill + l) % store.itemIds.size()]},
                          {"name", "item " + std::to_string((b * linesPerBill + l) % store.itemIds.size())},
                          {"orderQuantity", 1},
                          {"sellingPrice", 100}});
    const std::string waiter = b % 5 == 0 ? "owner@duka.ke" : "waiter" + std::to_string(b % 5) + "@duka.ke";
    store.billIds.push_back(f.store().add(
        "bills", Json{{"storeID", "s1"}, {"active", true}, {"cart", cart}, {"created", {{"time", b}}},
                      {"tableOwner", waiter}, {"invoiceNumber", "INV-" + std::to_string(b)}}));
  }
  return store;
}

}  // namespace vendrika::bench
