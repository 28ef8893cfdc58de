// Opening a store of 10,000 items and 500 open bills of 10 lines: time from the session's start
// (account restored, store snapshot) to the first render of the sale route with every live list.
#include "tests/ui/app_fixture.h"
#include "ui/context/store_context.h"
#include "ui/shell/app_root.h"

#include <chrono>
#include <cstdio>

using namespace vendrika;

int main() {
  testing::AppFixture f;
  auto signedIn = f.createAccount("owner@duka.ke", "Str0ng!pass");
  f.cloud().devices->setSealed("test-device", cloud::kRefreshTokenKey, signedIn.refreshToken);
  const Json owner{{"id", 0}, {"owner", true}, {"details", {{"email", "owner@duka.ke"}}}, {"roles", {{"sale", true}}}};
  f.store().set("storesAdmins", "s1",
                Json{{"name", "Duka"}, {"admins", {"owner@duka.ke"}}, {"adminsDetails", {owner}},
                     {"lastDataCleaned", 9e15}});
  f.store().set("stores", "s1", Json{{"name", "Duka"}, {"userName", "duka"}});
  std::vector<std::string> ids;
  for (int i = 0; i < 10000; ++i) {
    ids.push_back(f.store().add(
        "items", Json{{"storeID", "s1"}, {"active", true}, {"name", "item " + std::to_string(i)},
                      {"type", "track stock"}, {"trackStock", true}, {"folder", "/Drinks"}, {"markedPrice", 100},
                      {"stocks", {{{"quantity", 50}, {"time", i}, {"buyingPrice", 60}}}},
                      {"sales", {{{"quantity", 3}, {"time", i}}}}}));
  }
  for (int b = 0; b < 500; ++b) {
    Json cart = Json::array();
    for (int l = 0; l < 10; ++l)
      cart.push_back(Json{{"id", ids[(b * 10 + l) % ids.size()]}, {"orderQuantity", 1}, {"sellingPrice", 100}});
    f.store().add("bills", Json{{"storeID", "s1"}, {"active", true}, {"cart", cart}, {"created", {{"time", b}}}});
  }
  auto start = std::chrono::steady_clock::now();
  f.session.start("/sale", [&](runtime::Session& s) { return shell::makeAppRoot(s, f.services); });
  f.settle();
  std::string html = f.session.html();
  auto end = std::chrono::steady_clock::now();
  std::printf("store of 10,000 items and 500 open bills opened and rendered in %.1f ms (%zu bytes of HTML)\n",
              std::chrono::duration<double, std::milli>(end - start).count(), html.size());
}
