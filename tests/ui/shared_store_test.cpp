// Sessions operating one store share its live state: one copy of each list, figures that follow
// item and open-bill changes from the first opening on, and pending lines that count for their
// own session only.
#include "ui/context/shared_stores.h"
#include "ui/context/store_context.h"

#include "tests/ui/app_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace vendrika;
using vendrika::testing::AppFixture;

namespace {

// A page listing every item as this session shows it: name, figure and colour.
class ItemsRoot : public runtime::Component {
 public:
  // The context is built on this same session, so what it shows includes the session's own pending
  // lines as well as the shared figures.
  ItemsRoot(runtime::Session& s, AppServices& services) : Component(s), store(s, services) {}
  void render(runtime::Html& h) override {
    h.el("ul", {}, [&] {
      for (const Json& item : store.allItems())
        h.el("li", {}, text(item, "name") + " " + jsNumber(store.availableStock(item)) + " " + store.stockColor(item));
    });
  }
  StoreContext store;
};

// Each test gets one store, "s1", with one tracked item and an owner whose sign-in is already
// sealed on three devices. Tests change documents through f.store(), call f.settle() so the
// changes reach the open pages, then read the rendered figures.
class SharedStore : public ::testing::Test {
 protected:
  SharedStore() {
    // Every device gets a sign-in and refresh token of its own, sealed before any page opens, so
    // open() needs no sign-in step.
    for (const char* device : {"till-1", "till-2", "phone"}) {
      auto signedIn = f.signIn("owner@shop.ke", "Str0ng!pass");
      f.cloud().devices->setSealed(device, cloud::kRefreshTokenKey, signedIn.refreshToken);
    }
    const Json owner{{"id", 0}, {"owner", true}, {"details", {{"email", "owner@shop.ke"}}}, {"roles", {{"sale", true}}}};
    f.store().set("storesAdmins", "s1",
                  Json{{"name", "Shop"}, {"admins", {"owner@shop.ke"}}, {"adminsDetails", {owner}}, {"lastDataCleaned", 9e15}});
    f.store().set("stores", "s1", Json{{"name", "Shop"}, {"folders", {{{"name", "Drinks"}, {"subFolders", Json::array()}}}}});
    // 6 received, 3 sold: 3 left.
    soda = f.store().add("items", Json{{"storeID", "s1"}, {"active", true}, {"name", "Soda"}, {"trackStock", true},
                                       {"folder", "/Drinks"}, {"stocks", {{{"quantity", 6}, {"time", 1}}}},
                                       {"sales", {{{"quantity", 3}, {"time", 2}}}}});
  }
  // Returns the new bill's id, which a test needs to settle or remove it later. The bill is
  // active, so its quantity is held back from the soda's available figure.
  std::string openBill(double quantity, double time = 1) {
    return f.store().add("bills", Json{{"storeID", "s1"}, {"active", true}, {"created", {{"time", time}}},
                                       {"cart", {{{"id", soda}, {"orderQuantity", quantity}}}}});
  }
  // Both members are references and own nothing: they point into the session and its root
  // component, so a Page must not be used after f.closeSessions().
  struct Page {
    runtime::TestSession& session;
    StoreContext& store;
  };
  Page open(const std::string& device) {
    ItemsRoot* root = nullptr;
    runtime::TestSession& session = f.openSession(device);
    session.start("/", [&](runtime::Session& s) {
      auto r = std::make_unique<ItemsRoot>(s, f.services);
      // The raw pointer is taken before ownership passes to the session; open() reads the store
      // through it once start() has run this factory.
      root = r.get();
      return r;
    });
    // Settling before the page is handed out lets the sign-in and the store's lists arrive, so
    // callers can check figures at once.
    f.settle();
    return {session, root->store};
  }
  // Reads the first list item only, or gives "" when the page lists none. The 4 skips the length
  // of "<li>". Tests with several items compare allItems() instead.
  static std::string shown(runtime::TestSession& session) {
    const std::string html = session.html();
    const auto start = html.find("<li>"), end = html.find("</li>");
    return start == std::string::npos ? "" : html.substr(start + 4, end - start - 4);
  }

  AppFixture f;
  // Declared after f because its initialiser uses f. Both are ready before the constructor body
  // runs, so the account exists when the devices sign in.
  cloud::SignedIn owner = f.createAccount("owner@shop.ke", "Str0ng!pass");
  std::string soda;
};

TEST_F(SharedStore, FiguresCountTheOpenBillsFromTheFirstOpeningOnAndFollowThem) {
  openBill(1);
  const std::string second = openBill(2);
  for (int reload = 0; reload < 2; ++reload) {
    Page page = open("till-1");
    // 6 received less 3 sold leaves 3, and the open bills of 1 and 2 take all of it.
    EXPECT_EQ(shown(page.session), "Soda 0 corvane-love") << "reload " << reload;
    ASSERT_EQ(page.store.allItems().size(), 1u);
    EXPECT_EQ(page.store.allItems()[0]["currentStock"], 0);
    EXPECT_EQ(page.store.allItems()[0]["openBills"], 3);

    // The bill of 2 is settled: its items are free again; another table orders 1.
    f.store().update("bills", second, {cloud::FieldChange::set("active", false)});
    f.settle();
    // Only the bill of 1 is still open: 3 - 1 = 2. The further order of 1 below brings it to 1.
    EXPECT_EQ(shown(page.session), "Soda 2 primary");
    const std::string third = openBill(1);
    f.settle();
    EXPECT_EQ(shown(page.session), "Soda 1 primary");
    // Puts the bills back to 1 and 2, so the second pass must reach the same figures from a
    // freshly opened state.
    f.store().remove("bills", third);
    f.store().update("bills", second, {cloud::FieldChange::set("active", true)});
    f.closeSessions();  // the page reloads: the store's state closes with its last session
  }
}

TEST_F(SharedStore, SessionsShareTheListsAndKeepTheirPendingLinesToThemselves) {
  Page till = open("till-1");
  Page phone = open("phone");
  ASSERT_EQ(till.store.allItems().size(), 1u);
  // Compares addresses, not contents: equal copies in each session would fail here.
  EXPECT_EQ(&till.store.allItems()[0], &phone.store.allItems()[0]) << "one record for both sessions";

  till.store.unsavedItems.push_back(Json{{"id", soda}, {"orderQuantity", 2}});
  // The pending 2 are taken from the 3 left for the till alone; the phone still shows 3.
  EXPECT_EQ(shown(till.session), "Soda 1 primary");
  EXPECT_EQ(shown(phone.session), "Soda 3 primary");
  EXPECT_EQ(till.store.allItems()[0]["currentStock"], 3) << "the store's figure leaves pending lines out";
  const Json item = till.store.allItems()[0];
  // The result lists what falls short, so empty means enough. With 2 pending the till has 1 left
  // and cannot cover 2 more, while the phone has 3.
  EXPECT_EQ(till.store.isStockEnoughInLinkedItem(item, 2).size(), 1u);
  EXPECT_TRUE(phone.store.isStockEnoughInLinkedItem(item, 2).empty());

  // One write reaches both.
  f.store().update("items", soda, {cloud::FieldChange::arrayUnion("stocks", Json::array({{{"quantity", 5}, {"time", 3}}}))});
  f.settle();
  // Received is now 6 + 5 = 11, less 3 sold gives 8; the till also subtracts its pending 2.
  EXPECT_EQ(shown(till.session), "Soda 6 primary");
  EXPECT_EQ(shown(phone.session), "Soda 8 primary");
}

TEST_F(SharedStore, EachSessionKeepsItsOwnItemOrderAsItemsChange) {
  const std::string tea = f.store().add("items", Json{{"storeID", "s1"}, {"active", true}, {"name", "Tea"}, {"trackStock", true},
                                                      {"folder", "/Drinks"}, {"sales", {{{"quantity", 1}, {"time", 2}}}}});
  Page till = open("till-1");
  Page phone = open("phone");
  // Only the phone sorts by name. Both orders agree at first, with Soda at 3 sold and Tea at 1, so
  // the difference shows only after the sales change.
  phone.store.updateFilter("name");
  auto names = [](const StoreContext& store) {
    std::vector<std::string> list;
    for (const Json& item : store.allItems()) list.push_back(text(item, "name"));
    return list;
  };
  EXPECT_EQ(names(till.store), (std::vector<std::string>{"Soda", "Tea"}));  // most sold first
  EXPECT_EQ(names(phone.store), (std::vector<std::string>{"Soda", "Tea"}));
  f.store().update("items", tea, {cloud::FieldChange::arrayUnion("sales", Json::array({{{"quantity", 9}, {"time", 3}}}))});
  f.settle();
  // Tea now has 1 + 9 = 10 sold against Soda's 3, so it moves up on the till, while the phone
  // stays alphabetical.
  EXPECT_EQ(names(till.store), (std::vector<std::string>{"Tea", "Soda"}));
  EXPECT_EQ(names(phone.store), (std::vector<std::string>{"Soda", "Tea"}));
}

TEST_F(SharedStore, ASessionThatLosesTheStoreLetsGoOfItsListsWhateverItsPageDoes) {
  struct Case {
    const char* how;
    std::function<void(Page&)> lose;
  };
  const std::vector<Case> cases = {
      {"removed from the admins",
       [this](Page&) {
         f.store().update("storesAdmins", "s1", {cloud::FieldChange::set("admins", Json::array())});
       }},
      {"signed out on the page", [](Page& page) { page.store.auth().signOut(); }},
      // Another tab of the same browser: the device's sign-in is over for every page of it.
      {"signed out on another page of the device",
       [this](Page&) {
         // This second session holds the store too, so the state can close only when both pages
         // have let go of it.
         Page other = open("till-1");
         other.store.auth().signOut();
       }},
      {"signed in to another account on another page of the device",
       [this](Page&) {
         Page other = open("till-1");
         other.store.signIn("clerk@shop.ke", "Str0ng!pass", [](const std::optional<std::string>&) {});
       }},
      // What a password reset does to the sessions begun before it.
      {"sessions ended by a password reset",
       [this](Page&) {
         f.store().update("authAccounts", owner.account.uid, {cloud::FieldChange::set("sessionGeneration", 1)});
       }},
  };
  // Needed by the case that signs in as the clerk, who is not among the store's admins.
  f.createAccount("clerk@shop.ke", "Str0ng!pass");
  for (const auto& c : cases) {
    Page page = open("till-1");
    ASSERT_EQ(page.store.allItems().size(), 1u) << c.how;
    // Counted before the loss, so that a command sent while the store is being lost is noticed.
    const std::size_t commandsBefore = page.session.commands().size();
    c.lose(page);
    f.settle();
    EXPECT_FALSE(page.store.hasOperatingStore()) << c.how;
    EXPECT_TRUE(page.store.allItems().empty()) << c.how;
    EXPECT_TRUE(page.store.admin.is_null()) << c.how;
    // The store's state closed with its only holder: no list of it is kept for this page.
    std::weak_ptr<SharedStoreState> state = f.services.sharedStores->open(f.store(), "s1", false);
    // The pointer returned by open() is a temporary that dies with its statement. Had a session
    // still held the state, open() would have returned that same one and it would not have
    // expired.
    EXPECT_TRUE(state.expired()) << c.how;
    // Further changes reach the page no more; it was told to reload.
    f.store().update("items", soda, {cloud::FieldChange::set("name", "Juice")});
    f.settle();
    EXPECT_EQ(shown(page.session), "") << c.how;
    EXPECT_GT(page.session.commands().size(), commandsBefore) << c.how;
    // Back as it was for the next case.
    f.closeSessions();
    f.store().update("storesAdmins", "s1", {cloud::FieldChange::set("admins", Json::array({"owner@shop.ke"}))});
    f.store().update("authAccounts", owner.account.uid, {cloud::FieldChange::set("sessionGeneration", 0)});
    f.store().update("items", soda, {cloud::FieldChange::set("name", "Soda")});
    // The cases can end the device's sign-in or replace it with the clerk's, so a new owner token
    // is sealed under the same key before the next page opens.
    const auto again = f.signIn("owner@shop.ke", "Str0ng!pass");
    f.cloud().devices->setSealed("till-1", cloud::kRefreshTokenKey, again.refreshToken);
  }
}

TEST(SharedStores, OneStatePerStoreAndModeHeldOnlyByItsSessions) {
  AppFixture f;
  SharedStores stores;
  auto state = stores.open(f.store(), "s1", false);
  EXPECT_EQ(stores.open(f.store(), "s1", false), state);
  // The last argument is part of the key: the same store id with true gives a separate state.
  auto training = stores.open(f.store(), "s1", true);
  auto other = stores.open(f.store(), "s2", false);
  EXPECT_NE(training, state);
  EXPECT_NE(other, state);
  std::weak_ptr<SharedStoreState> held = state;
  // Drops the only strong pointer to this state; the weak one shows whether the registry held
  // another.
  state.reset();
  EXPECT_TRUE(held.expired()) << "the registry keeps no store open";
}

}  // namespace
