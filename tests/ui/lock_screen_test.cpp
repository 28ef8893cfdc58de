// The shared device: multi-user opening, the lock screen and its PIN checks, the wrong-PIN limit,
// temporary PINs, and the idle lock.
#include "tests/ui/app_root_page.h"
#include "tests/ui/store_service_host.h"
#include "ui/cloud/device_pin.h"
#include "ui/context/device_users.h"
#include "ui/context/pin_attempts.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

namespace vendrika::testing {
namespace {

// Drives the app root through a test session and checks what the lock screen lets through. Each
// test starts on a locked device with the owner as its one user, fires tile and keypad events at
// the lock component, and then reads the alerts, the HTML, the store context and the settings kept
// on the device. Those settings carry the PIN hashes, the failure state and each member's saved
// page, so they are the state that pages of one device share. Time moves through the fixture's
// clock, which lets idle locks and lockouts run out without waiting.
constexpr const char* kLock = "root/lock";
constexpr const char* kCashierEmail = "otieno@duka.ke";

// Builds a member without any PIN; callers add "pin" or "tempPin" when the test needs one. A
// member who is not an owner gets the sale role only, since supervisor follows the owner flag.
Json member(int id, const std::string& email, const std::string& name, const std::string& phone, bool owner) {
  return Json{{"id", id},
              {"owner", owner},
              {"details", {{"email", email}, {"displayName", name}, {"phone", phone}, {"photo", ""}}},
              {"roles", {{"sale", true}, {"supervisor", owner}}}};
}

// Hashing is slow on purpose: one hash of "1234" serves every test.
const std::string& ownerPinHash() {
  // The local static is filled on the first call and then kept for the process, so later tests get
  // the same string back by reference.
  static const std::string hash = cloud::hashPin("1234");
  return hash;
}

// Fixture for a store with two members, owner 0 and cashier 1, of whom only the owner is on the
// device at first. Tests that need the cashier at the lock screen add them there, either through
// addCashierToDevice or by hand when the PIN must differ.
class LockScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = &startAppRoot(app, "/sale", 1280);
    addStore(app, kStoreId, "Mama Wanjiru Shop", "mama_wanjiru", kOwnerEmail);
    app.store().update("storesAdmins", kStoreId,
                       {cloud::FieldChange::set("lastDataCleaned", app.session.clock().now()),
                        cloud::FieldChange::set("admins", Json::array({kOwnerEmail, kCashierEmail})),
                        cloud::FieldChange::set("adminsDetails",
                                                Json::array({member(0, kOwnerEmail, "Wanjiru", "254712000001", true),
                                                             member(1, kCashierEmail, "Otieno", "254712000002", false)}))});
    // The device's copy of a member is separate from the store's: it alone carries the PIN hash,
    // and a member of the store who is missing here has no tile to unlock with.
    Json ownerUser = member(0, kOwnerEmail, "Wanjiru", "254712000001", true);
    ownerUser["pin"] = ownerPinHash();
    // Written before the sign-in below, so that the lock setting is already on the device when the
    // store opens and the first screen is the locked one.
    store().deviceSet(std::string("store") + kStoreId, Json{{"lockScreen", true}, {"admins", Json::array({ownerUser})}});
    app.createAccount(kOwnerEmail, "Duka#2024");
    store().signIn(kOwnerEmail, "Duka#2024", [](const std::optional<std::string>&) {});
    app.settle();
  }

  StoreContext& store() { return root->store(); }
  // Returns a copy, null when nothing is stored. A change to it has no effect until it is written
  // back with deviceSet.
  Json deviceSettings() { return store().deviceGet(std::string("store") + kStoreId).value_or(Json()); }
  void fire(const std::string& handler, const std::string& arg = "") {
    runtime::Event event;
    event.arg = arg;
    app.session.html();
    app.session.fireOn(kLock, handler, event);
    app.settle();
  }
  // Sends one event per digit and no confirming key: the fourth digit is what sets off the check.
  // Fewer digits leave a partly filled entry behind for the next call.
  void typePin(const std::string& digits) {
    for (char d : digits) fire("keyed", std::string(1, d));
  }
  // Only marks the radio choice; the alert acts on it once its button is pressed.
  void chooseInAlert(const std::string& value) {
    runtime::Event e;
    e.arg = value;
    app.session.fireOn("overlays", "alertRadio", e);
  }
  // Gives an empty string when no alert is open, so a comparison with an expected header fails as
  // a normal expectation instead of reading from an empty list.
  std::string topAlert() {
    const auto& alerts = app.session.overlays().alerts();
    return alerts.empty() ? "" : alerts.back().options.header;
  }
  // Presses the first button of the top alert until none is left, and settles only afterwards. A
  // first button that keeps its alert open would make this loop endless, as with an input the
  // alert rejects.
  void closeAlerts() {
    while (!app.session.overlays().alerts().empty()) app.session.overlays().pressAlertButton(0);
    app.settle();
  }

  // The cashier joins the device with the PIN 1234.
  void addCashierToDevice() {
    // Both the stored settings and the copy held by the running store context are set, because the
    // app is already open and would otherwise go on with the list it has in memory.
    Json settings = deviceSettings();
    Json cashier = member(1, kCashierEmail, "Otieno", "254712000002", false);
    cashier["pin"] = ownerPinHash();
    settings["admins"].push_back(cashier);
    store().deviceSet(std::string("store") + kStoreId, settings);
    store().storeOfflineSettings = settings;
  }
  // Needs the lock screen to be up and the member's PIN to be 1234. The ASSERT leaves only this
  // helper, so a test goes on after a failed unlock.
  void unlockAs(const std::string& memberId) {
    fire("chooseUser", memberId);
    typePin("1234");
    ASSERT_FALSE(store().isPinModelOpen);
  }
  // Wrong PINs until the member is locked out.
  void lockOut(const std::function<void(const std::string& wrongPin)>& tryPin) {
    // The fifth wrong PIN still answers "Wrong Pin"; the lockout shows only on the attempt after
    // it. The way of entering the PIN is passed in, as it can be typed on the keypad or into the
    // alert that removes a user.
    for (int attempt = 1; attempt <= 5; ++attempt) {
      tryPin("0000");
      ASSERT_EQ(topAlert(), "Wrong Pin") << attempt;
      closeAlerts();
    }
  }

  // The declaration order matters: the app is built with the port's origin and the service with
  // both, and destruction runs the other way round, so the service goes before what it refers to.
  ReservedPort port;
  AppFixture app{port.origin()};
  StoreServiceHost service{app, port};
  shell::AppRoot* root = nullptr;
};

// Whether the cashier is removed from the store while acting or once the device has locked.
class MemberRemovedTest : public LockScreenTest, public ::testing::WithParamInterface<bool> {};

}  // namespace

TEST_F(LockScreenTest, AMultiUserDeviceOpensLockedWithNothingElseReachable) {
  ASSERT_TRUE(store().isPinModelOpen);
  const std::string html = app.session.html();
  EXPECT_TRUE(contains(html, "app-lock-screen"));
  EXPECT_TRUE(contains(html, "Wanjiru"));
  EXPECT_FALSE(contains(html, "page-outlet"));
  // No page or menu handler can be fired under the lock.
  EXPECT_ANY_THROW(app.session.fire("createNewBill"));
  EXPECT_ANY_THROW(app.session.fire("openPage", "items"));
}

TEST_F(LockScreenTest, TheRightPinUnlocksAndAWrongOneIsRefused) {
  fire("chooseUser", "0");
  EXPECT_TRUE(contains(app.session.html(), " Enter User Pin! "));
  EXPECT_FALSE(contains(app.session.html(), "lock-delete-user")) << "the account's own user has no bin";
  // The entry becomes 1, 12, 1, 13: "<" takes off the last digit, which leaves two masked digits.
  // The 99 that follows completes 1399, a wrong PIN.
  typePin("12");
  fire("keyed", "<");
  fire("keyed", "3");
  EXPECT_TRUE(contains(app.session.html(), ">**<"));
  typePin("99");
  EXPECT_EQ(topAlert(), "Wrong Pin");
  EXPECT_TRUE(store().isPinModelOpen);
  closeAlerts();
  // A refusal empties the entry but keeps the chosen user, so four fresh digits are enough and no
  // tile has to be tapped again.
  typePin("1234");
  EXPECT_FALSE(store().isPinModelOpen);
  EXPECT_EQ(text(field(store().admin, "details"), "email"), kOwnerEmail);
  EXPECT_TRUE(contains(app.session.html(), "page-outlet"));
}

TEST_F(LockScreenTest, FiveWrongPinsLockTheMemberOutForFifteenMinutesAndAreLogged) {
  fire("chooseUser", "0");
  for (int attempt = 1; attempt <= 5; ++attempt) {
    typePin("0000");
    ASSERT_EQ(topAlert(), "Wrong Pin") << attempt;
    closeAlerts();
  }
  // The right PIN now is refused too, without being checked.
  typePin("1234");
  EXPECT_EQ(topAlert(), "try again in 15 min");
  EXPECT_TRUE(store().isPinModelOpen);
  closeAlerts();
  const auto logs = app.store().query(cloud::Query("logs"));
  // Five failures and the refused sixth attempt make a single log entry, since the entry belongs
  // to the lockout and not to each attempt.
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0].data()["theLog"]["action"], "Locked out after wrong PINs");
  EXPECT_FALSE(contains(logs[0].data().dump(), "argon2")) << "no PIN hash in the log";

  // Exactly 900,000 ms after the lockout the member may try again; the keypad is still on the same
  // user.
  app.advance(15 * 60 * 1000);
  typePin("1234");
  EXPECT_FALSE(store().isPinModelOpen);
}

// Twelve pages of one device (tabs of one browser) each type a guess before any is checked: the
// attempts count from the moment they are made, so only the limit's worth are checked at all.
TEST_F(LockScreenTest, PinsTypedAtOnceOnManyPagesOfTheDeviceMeetOneLimit) {
  // The list begins with the fixture's own session and the loop adds eleven, all under one device
  // id, so the twelve pages read and write the same device settings.
  std::vector<runtime::TestSession*> pages{&app.session};
  for (int i = 1; i < 12; ++i) {
    runtime::TestSession& page = app.openSession("test-device");
    page.start("/sale", [&](runtime::Session& s) { return shell::makeAppRoot(s, app.services); }, 1280);
    pages.push_back(&page);
  }
  app.settle();
  auto fireOn = [](runtime::TestSession& page, const std::string& handler, const std::string& arg) {
    runtime::Event event;
    event.arg = arg;
    page.html();
    page.fireOn(kLock, handler, event);
  };
  // Nothing settles inside this loop. Settling after each page would let one check finish before
  // the next guess, and the test would no longer cover guesses that overlap.
  for (runtime::TestSession* page : pages) {
    ASSERT_TRUE(contains(page->html(), "app-lock-screen"));
    fireOn(*page, "chooseUser", "0");
    for (const char* digit : {"0", "0", "0", "0"}) fireOn(*page, "keyed", digit);
  }
  app.settle();

  std::map<std::string, std::size_t> told;
  for (runtime::TestSession* page : pages) {
    const auto& alerts = page->overlays().alerts();
    ++told[alerts.empty() ? "" : alerts.back().options.header];
  }
  // With a limit of five, 5 pages are told "Wrong Pin" and the other 12 - 5 = 7 are sent away.
  // Which page gets which answer is left open; only the totals count.
  EXPECT_EQ(told, (std::map<std::string, std::size_t>{{"Wrong Pin", pin_attempts::kMaxPinFailures},
                                                       {"try again in 15 min", 12 - pin_attempts::kMaxPinFailures}}));
  // Kept in a named local because deviceUser returns a pointer into the settings it is given.
  const Json settings = deviceSettings();
  const Json* owner = deviceUser(settings, Json(0));
  ASSERT_NE(owner, nullptr);
  EXPECT_EQ(pin_attempts::check(*owner, app.session.clock().now()).refusal(), "try again in 15 min");
  // The lockout replaces the list of failures in the stored user, so the two are not found
  // together.
  EXPECT_FALSE(owner->contains("pinFailures")) << owner->dump();
  EXPECT_EQ(app.store().query(cloud::Query("logs")).size(), 1u) << "one lockout";
}

TEST_F(LockScreenTest, ANewUserJoinsWithATemporaryPinThatBecomesTheirs) {
  service.script("/sms/add-user-to-device", [&](const http::HttpRequest&) {
    return http::HttpResponse::json(200, Json{{"pinHash", cloud::hashPin("4321")}, {"time", app.session.clock().now()}});
  });
  fire("newUser");
  ASSERT_EQ(topAlert(), "Select user to add");
  ASSERT_EQ(app.session.overlays().alerts().back().options.inputs.size(), 1u) << "the owner is on the device already";
  chooseInAlert("1");
  app.session.overlays().pressAlertButton("Okay");
  app.settle();
  ASSERT_EQ(topAlert(), "Enter users Phone number");
  // Too short to be a phone number, so the alert itself rejects it and stays open for the next
  // entry.
  app.session.overlays().typeIntoAlert("phone", "07120000");
  app.session.overlays().pressAlertButton("Ok");
  EXPECT_EQ(app.session.overlays().alerts().back().entered.errors.at("phone"), "Invalid phone number");
  // Well formed, but the cashier's number ends in 002. The mismatch is found after the alert
  // closes, and the request has to start again from "newUser".
  app.session.overlays().typeIntoAlert("phone", "0712000009");
  app.session.overlays().pressAlertButton("Ok");
  app.settle();
  EXPECT_EQ(topAlert(), "phone number mismatch");
  closeAlerts();

  fire("newUser");
  chooseInAlert("1");
  app.session.overlays().pressAlertButton("Okay");
  app.settle();
  // The number without a leading 0 or country code still matches the stored 254712000002, so the
  // comparison is made on a normalised form.
  app.session.overlays().typeIntoAlert("phone", "712000002");
  app.session.overlays().pressAlertButton("Ok");
  app.settle();
  // The answer comes from the scripted service over HTTP, so the test keeps running the app until
  // an alert appears.
  ASSERT_TRUE(runUntil(app, [&] { return !app.session.overlays().alerts().empty(); }));
  EXPECT_EQ(topAlert(), "Check SMS or Email. We have sent your temporary pin");
  closeAlerts();
  const Json afterRequest = deviceSettings();
  const Json* cashier = deviceUser(afterRequest, Json(1));
  ASSERT_NE(cashier, nullptr);
  EXPECT_FALSE(contains(cashier->dump(), "4321")) << "only the hash is kept";
  EXPECT_TRUE(contains(app.session.html(), "lock-delete-user")) << "the keypad of the new user is shown";

  typePin("4321");
  EXPECT_FALSE(store().isPinModelOpen);
  EXPECT_EQ(text(field(store().admin, "details"), "email"), kCashierEmail);
  const Json afterUnlock = deviceSettings();
  const Json* now = deviceUser(afterUnlock, Json(1));
  // The first unlock moves the temporary PIN over: its field is emptied and the same digits now
  // match the lasting one.
  EXPECT_TRUE(field(*now, "tempPin").is_null());
  EXPECT_TRUE(cloud::pinMatches(text(*now, "pin"), "4321"));
}

TEST_F(LockScreenTest, AnExpiredTemporaryPinIsRefused) {
  Json settings = deviceSettings();
  Json cashier = member(1, kCashierEmail, "Otieno", "254712000002", false);
  cashier["tempPin"] = cloud::hashPin("4321");
  // One millisecond past the allowed life, the nearest case that must be refused.
  cashier["tempPinTime"] = app.session.clock().now() - kTemporaryPinLifeMs - 1;
  settings["admins"].push_back(cashier);
  store().deviceSet(std::string("store") + kStoreId, settings);
  store().storeOfflineSettings = settings;
  fire("chooseUser", "1");
  typePin("4321");
  EXPECT_EQ(topAlert(), "the reset pin has expired, kindly reset again");
  EXPECT_TRUE(store().isPinModelOpen);
  // The refusal also removes the expired hash from the device, so typing it again cannot match.
  EXPECT_TRUE(field(*deviceUser(deviceSettings(), Json(1)), "tempPin").is_null());
}

TEST_F(LockScreenTest, TheDeviceLocksWhenIdleUnlessHeldAndTheMemberGetsThePageBack) {
  fire("chooseUser", "0");
  typePin("1234");
  ASSERT_FALSE(store().isPinModelOpen);
  app.advance(30'000);
  EXPECT_FALSE(store().isPinModelOpen) << "30 s idle: the chip shows 0";
  // Idle time is now 31 s: the lock comes on the tick after the countdown has reached 0.
  app.advance(1'000);
  EXPECT_TRUE(store().isPinModelOpen);

  fire("chooseUser", "0");
  typePin("1234");
  ASSERT_FALSE(store().isPinModelOpen);
  {
    // The hold lasts as long as this object, so the closing brace releases it. Two minutes are far
    // beyond the 30 s countdown, which shows that it is stopped and not just lengthened.
    auto hold = store().holdLockScreen();
    app.advance(120'000);
    EXPECT_FALSE(store().isPinModelOpen) << "held";
  }
  app.advance(30'000);
  EXPECT_FALSE(store().isPinModelOpen) << "the countdown starts again when the hold ends";
  app.advance(2'000);
  EXPECT_TRUE(store().isPinModelOpen);
  // Locking stores the page with the member in the device settings, which is where the next unlock
  // by the same member can find it.
  const Json afterLock = deviceSettings();
  const Json* saved = deviceUser(afterLock, Json(0));
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(text(field(*saved, "offlineData"), "page"), "/sale") << "the sale page kept its state at the lock";
}

TEST_F(LockScreenTest, TheSameMemberComesBackToTheOpenAddressAnotherStartsAfresh) {
  addCashierToDevice();
  fire("chooseUser", "0");
  typePin("1234");
  ASSERT_FALSE(store().isPinModelOpen);
  app.session.browse("/sale?invoiceNumber=INV-7");
  app.settle();
  store().unsavedItems = Json::array({Json{{"name", "Tea"}}});

  app.advance(31'000);
  ASSERT_TRUE(store().isPinModelOpen);
  fire("chooseUser", "0");
  typePin("1234");
  EXPECT_EQ(app.session.session().router().url(), "/sale?invoiceNumber=INV-7");
  EXPECT_EQ(store().unsavedItems.size(), 1u);

  store().lock();
  app.settle();
  fire("chooseUser", "1");
  typePin("1234");
  ASSERT_FALSE(store().isPinModelOpen);
  EXPECT_EQ(text(field(store().admin, "details"), "email"), kCashierEmail);
  EXPECT_EQ(app.session.session().router().url(), "/sale") << "not the owner's open bill";
  EXPECT_TRUE(store().unsavedItems.empty()) << "not the owner's pending lines";
}

TEST_F(LockScreenTest, RemovingAUserNeedsTheAccountsPin) {
  Json settings = deviceSettings();
  // This cashier has no PIN at all, so the 1234 accepted below can only be the owner's.
  settings["admins"].push_back(member(1, kCashierEmail, "Otieno", "254712000002", false));
  store().deviceSet(std::string("store") + kStoreId, settings);
  store().storeOfflineSettings = settings;
  fire("chooseUser", "1");
  fire("deleteUser");
  ASSERT_EQ(topAlert(), "Remove user from this device?");
  app.session.overlays().typeIntoAlert("pin", "9999");
  app.session.overlays().pressAlertButton("Ok");
  app.settle();
  EXPECT_EQ(topAlert(), "Wrong Pin");
  closeAlerts();
  fire("deleteUser");
  app.session.overlays().typeIntoAlert("pin", "1234");
  app.session.overlays().pressAlertButton("Ok");
  app.settle();
  EXPECT_EQ(deviceUser(deviceSettings(), Json(1)), nullptr);
  EXPECT_EQ(deviceSettings()["admins"].size(), 1u);
}

TEST_F(LockScreenTest, ALockoutIsLoggedAsTheActOfTheMemberWhoTypedTheWrongPins) {
  addCashierToDevice();
  // The owner acted last; the cashier guesses at their own tile.
  fire("chooseUser", "1");
  lockOut([&](const std::string& wrong) { typePin(wrong); });
  fire("back");
  // The cashier acted last; the owner's PIN is guessed at to take the cashier off the device.
  app.advance(pin_attempts::kPinWindowMs);
  // The wait of one PIN window ends the cashier's lockout, without which this unlock would be
  // refused. It makes the cashier the last to act before the owner's PIN is guessed at.
  unlockAs("1");
  store().lock();
  app.settle();
  fire("chooseUser", "1");
  lockOut([&](const std::string& wrong) {
    fire("deleteUser");
    app.session.overlays().typeIntoAlert("pin", wrong);
    app.session.overlays().pressAlertButton("Ok");
    app.settle();
  });

  auto logs = app.store().query(cloud::Query("logs").order("theLog.time"));
  ASSERT_EQ(logs.size(), 2u);
  for (std::size_t i = 0; i < logs.size(); ++i) {
    const Json& log = logs[i].data()["theLog"];
    EXPECT_EQ(log["action"], "Locked out after wrong PINs");
    // Ordered by time, the first entry is the cashier's and the second the owner's. The second
    // names the member whose PIN was being typed, although the cashier had unlocked last and their
    // tile is the one open.
    EXPECT_EQ(log["admin"], i == 0 ? kCashierEmail : kOwnerEmail) << log.dump();
    EXPECT_TRUE(contains(text(log, "details"), i == 0 ? kCashierEmail : kOwnerEmail));
  }
}

TEST_F(LockScreenTest, TheLockClosesPopoversToastsAndLoadingIndicators) {
  unlockAs("0");
  app.session.browse("/items");
  app.settle();
  app.session.fireOn("root/items/headerFilter", "open", {});
  app.settle();
  ASSERT_TRUE(contains(app.session.html(), "Sort Items By: "));
  store().corvane.presentToast({"Item saved", "", "top", 0, ""});
  store().corvane.presentLoading({"Saving item...", 0, ""});

  store().lock();
  app.settle();
  EXPECT_TRUE(app.session.overlays().toasts().empty());
  EXPECT_TRUE(app.session.overlays().loadings().empty());
  EXPECT_FALSE(contains(app.session.html(), "Saving item..."));
  unlockAs("0");
  EXPECT_EQ(app.session.url(), "/items") << "the same member is back on their page";
  // The page comes back but its popover does not, so an overlay open at the lock is gone for good.
  EXPECT_FALSE(contains(app.session.html(), "Sort Items By: "));
}

TEST_F(LockScreenTest, PinAndPhoneAlertsOpenTheNumericKeyboard) {
  addCashierToDevice();
  fire("chooseUser", "1");
  fire("forgotPin");
  ASSERT_EQ(topAlert(), "Enter users Phone number");
  // The phone field is of type "tel" while the PIN field below stays a "password", so its digits
  // are hidden even with the numeric keyboard.
  EXPECT_TRUE(opensNumericKeyboard(app.session.html(), "name=\"phone\"", "tel"));
  closeAlerts();
  fire("deleteUser");
  ASSERT_EQ(topAlert(), "Remove user from this device?");
  EXPECT_TRUE(opensNumericKeyboard(app.session.html(), "name=\"pin\"", "password"));
}

TEST_P(MemberRemovedTest, LeavesNoPendingLinesOrPageToTheNextMember) {
  const bool lockedFirst = GetParam();
  addCashierToDevice();
  unlockAs("1");
  ASSERT_EQ(app.session.url(), "/sale");
  app.session.type("archiveSearchTerm", "Chai");
  app.settle();
  ASSERT_TRUE(contains(app.session.html(), "value=\"Chai\""));
  // Lines are kept per order: switching to INV-8 sets aside the Tea line of INV-7, and
  // pendingLines counts both. The removal must therefore clear the orders set aside as well as the
  // current one.
  store().switchPendingOrder("INV-7");
  store().unsavedItems = Json::array({Json{{"name", "Tea"}}});
  store().switchPendingOrder("INV-8");
  store().unsavedItems = Json::array({Json{{"name", "Mandazi"}}});
  ASSERT_EQ(store().pendingLines().size(), 2u);
  if (lockedFirst) {
    store().lock();
    app.settle();
    // Makes sure there is a saved page to lose; without it the later check that nothing is kept
    // would prove little.
    ASSERT_NE(field(*deviceUser(deviceSettings(), Json(1)), "offlineData"), Json()) << "the cashier's page was kept";
  }

  // The change is made in the store's own document, as another device would make it, and reaches
  // this one through settle(). While the cashier is acting, it is this change that locks the
  // device.
  app.store().update("storesAdmins", kStoreId,
                     {cloud::FieldChange::set("admins", Json::array({kOwnerEmail})),
                      cloud::FieldChange::set("adminsDetails",
                                              Json::array({member(0, kOwnerEmail, "Wanjiru", "254712000001", true)}))});
  app.settle();
  EXPECT_TRUE(store().isPinModelOpen);
  EXPECT_TRUE(store().pendingLines().empty()) << "the cashier's lines reserve no stock";
  EXPECT_EQ(deviceUser(deviceSettings(), Json(1)), nullptr) << "nor is their saved page kept";
  EXPECT_FALSE(contains(app.session.html(), "Otieno"));

  // The owner's unlock is the real test of a leak, since only now is a page shown again that could
  // carry the cashier's search term or lines.
  unlockAs("0");
  EXPECT_FALSE(contains(app.session.html(), "value=\"Chai\"")) << "not the cashier's page";
  EXPECT_TRUE(store().pendingLines().empty());
  EXPECT_TRUE(store().unsavedItemsBill.empty());
}

INSTANTIATE_TEST_SUITE_P(WhileActingOrLocked, MemberRemovedTest, ::testing::Bool());

}  // namespace vendrika::testing
