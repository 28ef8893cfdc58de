// The device settings page: the idle time's floor, the phone a shared device needs, training
// mode, and a card only the signed-in account may use.
#include "tests/ui/settings/settings_store.h"
#include "ui/settings/device_page.h"

namespace vendrika::testing {
namespace {

// The page's component path, needed by forge, which sends an event to a named component whether or
// not its control is on the screen.
constexpr const char* kPage = "root/device";

// Adds nothing to the shared settings fixture; it only gives these tests a suite name of their
// own.
class DevicePageTest : public SettingsStore {};

// Runs without a fixture, because the function needs only the typed text. "4.9" shows that a
// fraction under the floor is raised, and " 45 " that surrounding blanks are ignored.
TEST(IdleTimeFor, BelowFiveEmptyOrUnreadableBecomesFive) {
  struct Case {
    std::string typed;
    double seconds;
    bool raised;
  };
  for (const Case& c : std::vector<Case>{{"3", 5, true},
                                         {"", 5, true},
                                         {"  ", 5, true},
                                         {"4.9", 5, true},
                                         {"-20", 5, true},
                                         {"ten", 5, true},
                                         {"5", 5, false},
                                         {"6", 6, false},
                                         {"200", 200, false},
                                         {" 45 ", 45, false}}) {
    const IdleTimeChoice choice = idleTimeFor(c.typed);
    EXPECT_EQ(choice.seconds, c.seconds) << '"' << c.typed << '"';
    // raised is checked apart from the seconds: "3" and "5" both give 5, but only "3" was changed,
    // and only a changed value calls for the toast.
    EXPECT_EQ(choice.raised, c.raised) << '"' << c.typed << '"';
  }
}

TEST_F(DevicePageTest, LeavingTheTimeoutStoresFiveWithAToastForThreeAndTwoHundredAsTyped) {
  open("/settings/device", {{"lockScreen", true}, {"admins", Json::array()}});
  actAs(0);
  ASSERT_TRUE(contains(html(), "Screen Lock Timeout (s)"));

  app.session.fire("idleTimeLeft", "", "3");
  EXPECT_EQ(deviceSettings()["idleTimeSeconds"], 5);
  // Asserted, not just expected: the next lines read the last toast and need one to exist.
  ASSERT_EQ(lastToast(), "the minimum is 5 seconds");
  EXPECT_EQ(overlays().toasts().back().options.color, "danger");
  EXPECT_EQ(overlays().toasts().back().options.position, "top");
  EXPECT_EQ(store().idleTimeSeconds, 5) << "the idle lock follows at once";
  EXPECT_TRUE(deviceSettings()["admins"].is_array()) << "the rest of the record stays";

  // Lets the first toast run out, so the empty list below proves that 200 raised none of its own.
  app.advance(2500);
  app.session.fire("idleTimeLeft", "", "200");
  EXPECT_EQ(deviceSettings()["idleTimeSeconds"], 200);
  EXPECT_TRUE(overlays().toasts().empty());
  EXPECT_TRUE(contains(html(), "value=\"200\""));
}

TEST_F(DevicePageTest, WithoutAPhoneThereIsNoMultiUserSwitchOnlyTheWayToTheProfile) {
  // The third argument is the owner's phone, empty here. The page then offers the link to the
  // profile in place of the switch.
  open("/settings/device", Json::object(), "");
  const std::string page = html();
  EXPECT_TRUE(contains(page, "Kindly Update your Phone number to continue"));
  EXPECT_TRUE(contains(page, "href=\"/settings/my-profile\""));
  EXPECT_TRUE(contains(page, "update Phone"));
  EXPECT_FALSE(contains(page, "Multi User"));
  // The switch is not on the page, so typing into it throws. The forged event below skips that
  // check and shows that the handler refuses as well.
  EXPECT_ANY_THROW(app.session.type("lockScreen", "true"));
  forge(kPage, runtime::bindingHandler("lockScreen"), "true");
  EXPECT_FALSE(deviceSettings().contains("lockScreen"));
  EXPECT_FALSE(store().isPinModelOpen);
}

TEST_F(DevicePageTest, SwitchingMultiUserOnAsksTheFirstPinOfTheDevice) {
  open("/settings/device", {{"lockScreen", false}});
  ASSERT_TRUE(contains(html(), "Multi User"));
  // The timeout belongs to the screen lock, so it stays hidden while lockScreen is false.
  EXPECT_FALSE(contains(html(), "Screen Lock Timeout (s)"));
  app.session.type("lockScreen", "true");
  EXPECT_EQ(deviceSettings()["lockScreen"], true);
  EXPECT_EQ(topAlert(), "Set your pin for the device");
}

TEST_F(DevicePageTest, TheTrainingSwitchIsAbsentWhenTheStoreDisablesIt) {
  // The last argument sets fields of the store record, so the training switch is turned off for
  // the whole store and not by this device's settings.
  open("/settings/device", {{"lockScreen", false}}, kOwnerPhone, {{"disableTrainingMode", true}});
  EXPECT_FALSE(contains(html(), "Training Mode"));
  EXPECT_ANY_THROW(app.session.type("trainingMode", "true"));
  forge(kPage, runtime::bindingHandler("trainingMode"), "true");
  EXPECT_FALSE(deviceSettings().contains("trainingMode"));
}

TEST_F(DevicePageTest, SwitchingTrainingModeOnStoresItAndReloadsOnTheSalePage) {
  open("/settings/device", {{"lockScreen", false}, {"idleTimeSeconds", 12}});
  ASSERT_TRUE(contains(html(), "Training Mode"));
  app.session.type("trainingMode", "true");
  EXPECT_EQ(deviceSettings()["trainingMode"], true);
  // Only trainingMode is written; the idle time already in the record must survive.
  EXPECT_EQ(deviceSettings()["idleTimeSeconds"], 12);
  EXPECT_EQ(app.session.url(), "/sale");
  // The page has already moved to /sale; the clock is advanced before looking for the reload, so
  // one sent with a short delay is found too.
  app.advance(200);
  bool reloaded = false;
  // Other commands may be queued as well, so the whole list is searched.
  for (const auto& command : app.session.commands()) reloaded = reloaded || command["cmd"] == "reload";
  EXPECT_TRUE(reloaded);
}

TEST_F(DevicePageTest, AnotherActingMemberSeesNoCardAndAForgedEventChangesNothing) {
  const Json settings = {{"lockScreen", true}, {"idleTimeSeconds", 30}, {"admins", Json::array()}};
  open("/settings/device", settings);
  // Member 1 acts on the device while the account signed in is still the owner's, so the page has
  // to go by who is acting.
  actAs(1);
  const std::string page = html();
  EXPECT_FALSE(contains(page, "Multi User"));
  EXPECT_FALSE(contains(page, "Screen Lock Timeout (s)"));
  EXPECT_FALSE(contains(page, "Training Mode"));
  EXPECT_ANY_THROW(app.session.fire("idleTimeLeft", "", "3"));

  forge(kPage, "idleTimeLeft", "3");
  forge(kPage, runtime::bindingHandler("lockScreen"), "false");
  forge(kPage, runtime::bindingHandler("trainingMode"), "true");
  // Compares the whole record, so a forged event may neither change a value nor add a key such as
  // trainingMode.
  EXPECT_EQ(deviceSettings(), settings);
  EXPECT_TRUE(overlays().toasts().empty());
  // An accepted training switch would have moved the page to /sale.
  EXPECT_EQ(app.session.url(), "/settings/device");
}

}  // namespace
}  // namespace vendrika::testing
