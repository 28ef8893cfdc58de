// The store context's start-up decisions, member changes, training mode, cleaning window,
// raised limits and item order, against an in-memory cloud.
#include "ui/context/store_context.h"
#include "ui/context/report_window.h"

#include "tests/ui/app_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace vendrika;
using vendrika::testing::AppFixture;

namespace {

// The smallest page that can hold a store context: it draws the store id and nothing else. `store`
// is public because the session takes the component over, and a test then reaches the context
// through the pointer it kept.
class ContextRoot : public runtime::Component {
 public:
  ContextRoot(runtime::Session& s, AppServices& services) : Component(s), store(s, services) {}
  void render(runtime::Html& h) override { h.el("p", {}, store.storeId()); }
  StoreContext store;
};

// The page with only a store context, started on the fixture's device as it opens.
ContextRoot* startContext(AppFixture& app) {
  // The pointer is copied out before the factory hands its unique_ptr to the session, so it stays
  // good only while `app` lives. The start-up is settled before the return, so a caller can check
  // its decisions at once.
  ContextRoot* root = nullptr;
  app.session.start("/", [&](runtime::Session& s) {
    auto made = std::make_unique<ContextRoot>(s, app.services);
    root = made.get();
    return made;
  });
  app.settle();
  return root;
}

// One entry of a store's `adminsDetails`. The address doubles as the display name, so a later
// rename is easy to tell apart; the roles are the same for everybody, and `owner` alone marks the
// owner.
Json member(int id, const std::string& email, bool owner = false) {
  return Json{{"id", id}, {"owner", owner}, {"details", {{"email", email}, {"displayName", email}}},
              {"roles", {{"sale", true}, {"supervisor", false}}}};
}

// What a test writes before start() is what the start-up finds. What it writes afterwards reaches
// the context through its listeners, so f.settle() has to run before the result is checked.
class StoreContextTest : public ::testing::Test {
 protected:
  // Signs `email` in on this device, the way a returning device restores its account.
  void signedInAs(const std::string& email) {
    // The refresh token goes into the device's sealed storage, where the start-up looks for it, so
    // this has to run before start(). Without it the context opens the sign-in.
    auto signedIn = f.createAccount(email, "Str0ng!pass");
    f.cloud().devices->setSealed("test-device", cloud::kRefreshTokenKey, signedIn.refreshToken);
  }
  void addStore(const std::string& id, const Json& members, Json extra = Json::object()) {
    // `admins` holds the bare addresses and `adminsDetails` the whole entries; both are built from
    // the same members in the same order, so they agree.
    Json admins = Json::array(), details = Json::array();
    for (const auto& m : members) {
      admins.push_back(m["details"]["email"]);
      details.push_back(m);
    }
    Json doc{{"name", "Shop " + id}, {"admins", admins}, {"adminsDetails", details}};
    // Copied last, so a key in `extra` replaces one built above. It goes into the `storesAdmins`
    // document and not into `stores`.
    for (auto it = extra.begin(); it != extra.end(); ++it) doc[it.key()] = it.value();
    f.store().set("storesAdmins", id, doc);
    f.store().set("stores", id, Json{{"name", "Shop " + id}, {"userName", "shop" + id}});
  }
  StoreContext& start() {
    f.session.start("/", [&](runtime::Session& s) {
      auto r = std::make_unique<ContextRoot>(s, f.services);
      root = r.get();
      return r;
    });
    f.settle();
    return root->store;
  }
  AppFixture f;
  // Null until start() has run; the session owns what it points to.
  ContextRoot* root = nullptr;
};

}  // namespace

// With no token on the device the start-up ends at the sign-in. The empty list of loadings shows
// that this early end also takes the loader down.
TEST_F(StoreContextTest, NoAccountOpensTheSignInAndDropsTheLoader) {
  auto& fb = start();
  EXPECT_TRUE(fb.isLoginModalOpen);
  EXPECT_FALSE(fb.signedInUser);
  EXPECT_TRUE(f.session.overlays().loadings().empty());
}

TEST_F(StoreContextTest, StartUpDecisionsByStoreCountAndPreferredStore) {
  struct Case {
    std::vector<std::string> stores;
    std::string preferred;
    std::string opened;  // "" none
    bool selectOpen, newOpen;
  };
  // Two stores with "s2" preferred open "s2"; with "gone", which matches neither, or with no
  // preference, the choice goes to the selection dialog. An account without stores gets the
  // new-store dialog instead, so no case opens both.
  const std::vector<Case> cases = {
      {{}, "", "", false, true},
      {{"s1"}, "s9", "s1", false, false},  // one store opens even when the device prefers another
      {{"s1", "s2"}, "s2", "s2", false, false},
      {{"s1", "s2"}, "gone", "", true, false},  // a store the account has left
      {{"s1", "s2"}, "", "", true, false},
  };
  for (const auto& c : cases) {
    // A new fixture for each case, because the stores and the preference written for one would
    // still be there for the next.
    AppFixture fresh;
    auto signedIn = fresh.createAccount("owner@shop.ke", "Str0ng!pass");
    fresh.cloud().devices->setSealed("test-device", cloud::kRefreshTokenKey, signedIn.refreshToken);
    for (const auto& id : c.stores) {
      fresh.store().set("storesAdmins", id,
                        Json{{"admins", {"owner@shop.ke"}}, {"adminsDetails", {member(0, "owner@shop.ke", true)}}});
      fresh.store().set("stores", id, Json{{"name", id}});
    }
    // The key is left unset rather than set to an empty string, so the last case is a device that
    // has never chosen a store.
    if (!c.preferred.empty()) fresh.cloud().devices->set("test-device", "preferred-store", c.preferred);
    ContextRoot* r = startContext(fresh);
    auto& fb = r->store;
    EXPECT_EQ(fb.hasOperatingStore() ? fb.storeId() : "", c.opened) << c.stores.size() << c.preferred;
    EXPECT_EQ(fb.isSelectStoreModalOpen, c.selectOpen);
    EXPECT_EQ(fb.isNewStoreModalOpen, c.newOpen);
    // The list holds the account's stores whether or not one of them was opened, since the
    // selection dialog has to offer them.
    EXPECT_EQ(fb.signedInUserStores.size(), c.stores.size());
    if (!c.opened.empty()) {
      EXPECT_EQ(text(fb.admin["details"], "email"), "owner@shop.ke");
    }
  }
}

// Anyone may register under any address: a store that invited the address opens once the
// account verified it; the store the account created opens from the start.
TEST_F(StoreContextTest, AnInvitedAddressActsOnlyOnceVerified) {
  AppFixture fresh;
  auto signedIn = fresh.createUnverifiedAccount("juma@shop.ke", "Str0ng!pass");
  fresh.cloud().devices->setSealed("test-device", cloud::kRefreshTokenKey, signedIn.refreshToken);
  Json invited = member(1, "juma@shop.ke");
  fresh.store().set("storesAdmins", "invited",
                    Json{{"admins", {"owner@shop.ke", "juma@shop.ke"}},
                         {"adminsDetails", {member(0, "owner@shop.ke", true), invited}}});
  // Both stores list the same address. Here the account is also the owner and is named as
  // `creator`, which the invited store does not have.
  Json created = member(0, "juma@shop.ke", true);
  created["creator"] = {{"email", "juma@shop.ke"}};
  fresh.store().set("storesAdmins", "own", Json{{"admins", {"juma@shop.ke"}}, {"adminsDetails", {created}}});
  for (const char* id : {"invited", "own"}) fresh.store().set("stores", id, Json{{"name", id}});
  ContextRoot* r = startContext(fresh);
  // The invited store is absent from the list, not merely left unopened. One store remains, so it
  // opens without a selection.
  ASSERT_EQ(r->store.signedInUserStores.size(), 1u);
  EXPECT_EQ(r->store.storeId(), "own");
}

TEST_F(StoreContextTest, DepartedMembersLeaveTheDeviceAndTheActingAdminIsRebound) {
  signedInAs("owner@shop.ke");
  addStore("s1", Json::array({member(0, "owner@shop.ke", true), member(1, "a@shop.ke"), member(2, "b@shop.ke")}));
  // The device's copy has another order than the cloud's and no owner flag on the owner, so the
  // acting admin cannot be found by its place in that list.
  f.cloud().devices->set("test-device", "stores1",
                         Json{{"admins", {member(1, "a@shop.ke"), member(2, "b@shop.ke"), member(0, "owner@shop.ke")}}});
  auto& fb = start();
  ASSERT_TRUE(fb.hasOperatingStore());
  EXPECT_EQ(fb.admin["id"], 0);

  // Two members leave in one change; the device forgets both.
  Json renamed = member(0, "owner@shop.ke", true);
  renamed["details"]["displayName"] = "Mama Mboga";
  // Only `adminsDetails` is replaced; the addresses in `admins` stay, so the store remains one of
  // the account's.
  f.store().update("storesAdmins", "s1", {cloud::FieldChange::set("adminsDetails", Json::array({renamed}))});
  f.settle();
  // Both the settings in memory and the copy written to the device must shrink from three members
  // to one, or the departed would be back at the next opening.
  EXPECT_EQ(fb.storeOfflineSettings["admins"].size(), 1u);
  EXPECT_EQ(f.cloud().devices->get("test-device", "stores1")->at("admins").size(), 1u);
  EXPECT_EQ(fb.admin["details"]["displayName"], "Mama Mboga");

  // The acting admin removed: no admin until a store snapshot finds the account again.
  f.store().update("storesAdmins", "s1", {cloud::FieldChange::set("adminsDetails", Json::array({member(1, "a@shop.ke")}))});
  f.settle();
  EXPECT_TRUE(fb.admin.is_null());
  // The account returns under id 5 where it had 0, so the admin has to be matched by e-mail
  // address and not by the id it acted under before.
  f.store().update("storesAdmins", "s1",
                   {cloud::FieldChange::set("adminsDetails", Json::array({member(5, "owner@shop.ke", true)}))});
  f.store().update("stores", "s1", {cloud::FieldChange::set("userName", "renamed")});
  f.settle();
  EXPECT_EQ(fb.admin["id"], 5);
  EXPECT_EQ(fb.operatingStore["userName"], "renamed");
}

TEST_F(StoreContextTest, TrainingModeReadsTheTrainingTwinsAndReminds) {
  signedInAs("owner@shop.ke");
  addStore("s1", Json::array({member(0, "owner@shop.ke", true)}));
  f.cloud().devices->set("test-device", "stores1", Json{{"trainingMode", true}});
  // One log in each collection, with different actions: a list of one entry with action "t" can
  // only have come from the training twin.
  f.store().add("training-logs", Json{{"storeID", "s1"}, {"theLog", {{"time", 5}, {"action", "t"}}}});
  f.store().add("logs", Json{{"storeID", "s1"}, {"theLog", {{"time", 6}, {"action", "real"}}}});
  f.store().add("stkToolDirectPays", Json{{"storeID", "s1"}, {"used", false}, {"TransID", "X1"}});
  auto& fb = start();
  EXPECT_TRUE(fb.isTrainingMode);
  EXPECT_EQ(fb.collection("bills"), "training-bills");
  // This collection keeps its name in training mode. The empty wiredPays() below therefore does
  // not come from reading an empty twin: an unused payment of this store is there and is held
  // back.
  EXPECT_EQ(fb.collection("stkToolDirectPays"), "stkToolDirectPays");
  ASSERT_EQ(fb.allLogs().size(), 1u);
  EXPECT_EQ(fb.allLogs()[0]["theLog"]["action"], "t");
  EXPECT_EQ(fb.wiredPays().size(), 0u) << "a practice sale never takes a real customer's payment";
  ASSERT_EQ(f.session.overlays().alerts().size(), 1u);
  EXPECT_EQ(f.session.overlays().alerts()[0].options.header, "Training Mode is on");
  f.session.overlays().pressAlertButton("Ok");
  // The alert is dismissed first, so a later one is a new reminder. At 299999 there is none, and
  // one more makes 300000, when it returns.
  f.advance(299999);
  EXPECT_TRUE(f.session.overlays().alerts().empty());
  f.advance(1);
  EXPECT_EQ(f.session.overlays().alerts().size(), 1u);
}

TEST_F(StoreContextTest, AStoreEntryIsTheStoreItsDocumentIsWhateverIdItHolds) {
  signedInAs("owner@shop.ke");
  // The extra "id" lands inside the `storesAdmins` document. Were it taken for the store's id, the
  // context would look for a store "elsewhere", which does not exist; the document's own key has
  // to win.
  addStore("s1", Json::array({member(0, "owner@shop.ke", true)}), Json{{"id", "elsewhere"}});
  auto& fb = start();
  ASSERT_EQ(fb.signedInUserStores.size(), 1u);
  EXPECT_EQ(fb.signedInUserStores[0]["id"], "s1");
  ASSERT_TRUE(fb.hasOperatingStore());
  EXPECT_EQ(fb.storeId(), "s1");
  EXPECT_EQ(fb.operatingStore["name"], "Shop s1");
}

TEST(ReportWindow, LocalDateTimesOrderAsTheirMoments) {
  // The zone is set for the whole process and stays set for tests that run later; tzset() makes
  // the C library read it again.
  setenv("TZ", "Africa/Nairobi", 1);
  tzset();
  // Nairobi is three hours ahead of UTC, so 21:00 is midnight of the next day. A whole second is
  // written without a fraction, and 23:59:59.999 of the day before still sorts below it as text.
  EXPECT_EQ(msToLocalIso(isoToMs("2023-11-15T21:00:00.000Z")), "2023-11-16T00:00:00");
  EXPECT_EQ(msToLocalIso(isoToMs("2023-11-15T20:59:59.999Z")), "2023-11-15T23:59:59.999");
}

TEST(StoreCleaning, DueOnlyWhenTheLastIsOverADayOld) {
  const std::int64_t now = 1700000000000;
  // A store never cleaned holds null and is due at once. A day is 86400000 ms: exactly that old is
  // not yet due, one millisecond more is.
  EXPECT_TRUE(cleaningDue(Json(), now));
  EXPECT_FALSE(cleaningDue(Json(now - 86400000), now));
  EXPECT_TRUE(cleaningDue(Json(now - 86400001), now));
}

TEST_F(StoreContextTest, RaisedLimitsReopenTheListsAndFilterToggles) {
  signedInAs("owner@shop.ke");
  addStore("s1", Json::array({member(0, "owner@shop.ke", true)}));
  // Closing times run from 0 to 119, so the first fifty, newest first, are 119 down to 70, and a
  // hundred reach down to 20.
  for (int i = 0; i < 120; ++i)
    f.store().add("bills", Json{{"storeID", "s1"}, {"active", false}, {"closingTime", i}, {"created", {{"time", i}}}});
  f.store().add("items", Json{{"storeID", "s1"}, {"active", true}, {"name", "beta"}, {"type", "track Stock"}});
  f.store().add("items", Json{{"storeID", "s1"}, {"active", true}, {"name", "Alpha"}, {"type", "service"}});
  auto& fb = start();
  EXPECT_EQ(fb.recentSales().size(), 50u);
  EXPECT_EQ(fb.recentSales()[0]["closingTime"], 119);
  // The limit has to be raised before loadRecentSales(), which opens the list anew with it.
  fb.recentSalesLimit += 50;
  fb.loadRecentSales();
  f.settle();
  EXPECT_EQ(fb.recentSales().size(), 100u);
  // The old listener is gone: a new bill gives one list of at most 100.
  f.store().add("bills", Json{{"storeID", "s1"}, {"active", false}, {"closingTime", 500}, {"created", {{"time", 1}}}});
  f.settle();
  EXPECT_EQ(fb.recentSales().size(), 100u);
  // The new bill has the latest closing time but nearly the earliest creation time, so its first
  // place shows that the list is ordered by closing.
  EXPECT_EQ(fb.recentSales()[0]["closingTime"], 500);

  // The misspelt type was rewritten once.
  auto misspelt = f.store().query(cloud::Query("items").where("name", "==", "beta"));
  // Read from the cloud and not from the context's list: the corrected type was written back to
  // the item's document.
  EXPECT_EQ(misspelt[0].data()["type"], "track stock");

  // Asking for the field already sorted by turns the direction round; asking for another field
  // starts it ascending and keeps the previous sort as the tie-breaker.
  fb.updateFilter("name");
  EXPECT_FALSE(fb.filterSettings.desc);
  EXPECT_EQ(fb.allItems()[0]["name"], "Alpha");
  fb.updateFilter("name");
  EXPECT_TRUE(fb.filterSettings.desc);
  EXPECT_EQ(fb.allItems()[0]["name"], "beta");
  fb.updateFilter("totalSold");
  EXPECT_FALSE(fb.filterSettings.desc);
  // Equal figures keep the order the list had: names descending, as sorted just before.
  const std::vector<SortKey> keys{{"totalSold", false}, {"name", true}};
  EXPECT_EQ(fb.filterSettings.keys(), keys);
}

TEST(ReportWindow, PeriodsAndOpeningHour) {
  setenv("TZ", "Africa/Nairobi", 1);
  tzset();
  // Half past ten lies between the two opening hours tried below, so the same moment falls before
  // one opening and after the other.
  const double now = isoToMs("2024-05-08T07:30:00.000Z");  // Wednesday 10:30 in Nairobi
  struct Case {
    std::string type, opens, from, to;
  };
  // A day runs from opening to opening. At 10:30 a shop opening at 11:00 is still in yesterday's
  // day, which began at 08:00 UTC on the 7th and ends a millisecond before 08:00 UTC on the 8th.
  // Weeks start on Sunday, here 5 May, and a month shifts with the opening hour too: April runs
  // from 06:00 on the 1st to 05:59:59.999 on 1 May, local time.
  const std::vector<Case> cases = {
      {"today", "", "2024-05-07T21:00:00.000Z", "2024-05-08T20:59:59.999Z"},
      {"today", "11:00", "2024-05-07T08:00:00.000Z", "2024-05-08T07:59:59.999Z"},  // before opening
      {"today", "08:00", "2024-05-08T05:00:00.000Z", "2024-05-09T04:59:59.999Z"},
      {"yesterday", "", "2024-05-06T21:00:00.000Z", "2024-05-07T20:59:59.999Z"},
      {"thisWeek", "", "2024-05-04T21:00:00.000Z", "2024-05-11T20:59:59.999Z"},
      {"lastWeek", "", "2024-04-27T21:00:00.000Z", "2024-05-04T20:59:59.999Z"},
      {"thisMonth", "", "2024-04-30T21:00:00.000Z", "2024-05-31T20:59:59.999Z"},
      {"lastMonth", "06:00", "2024-04-01T03:00:00.000Z", "2024-05-01T02:59:59.999Z"},
  };
  for (const auto& c : cases) {
    auto w = reportWindow(c.type, c.opens, static_cast<std::int64_t>(now));
    ASSERT_TRUE(w) << c.type;
    EXPECT_EQ(w->from, c.from) << c.type << " " << c.opens;
    EXPECT_EQ(w->to, c.to) << c.type << " " << c.opens;
  }
  // A custom period has no window of its own, so the result is empty and must be tested before it
  // is used.
  EXPECT_FALSE(reportWindow("custom", "", static_cast<std::int64_t>(now)));
  EXPECT_EQ(isoToMs("2024-05-08T10:30:00"), now);  // a picker's local time
}
