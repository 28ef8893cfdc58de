// The profile page: the name and phone confirmations, the rights shown, the device PIN, and the
// photo flow with the hold on the idle lock it takes and always gives back.
#include "tests/ui/settings/settings_store.h"
#include "ui/cloud/device_pin.h"
#include "ui/context/device_users.h"
#include "ui/settings/my_profile_page.h"

namespace vendrika::testing {
namespace {

constexpr const char* kPage = "root/my-profile";

// Checks read both the stored member record and the rendered page, so a case can tell a name that
// is merely shown from one that has been written.
class MyProfilePageTest : public SettingsStore {
 protected:
  // Sends the typed text as the event's value with an empty argument, as the browser would when
  // the field loses focus; the text arrives untrimmed, so trimming is left to the page.
  void leaveName(const std::string& typed) { app.session.fire("nameLeft", "", typed); }
  std::string storedName(int id) { return text(field(storedMember(id), "details"), "displayName"); }
  // True only when the address starts with /files/ and the rest names a file that opens. For
  // "/files/abc" the seven leading characters are cut and "abc" is looked up; an empty or foreign
  // address is false without a lookup.
  bool stored(const std::string& url) {
    return url.rfind("/files/", 0) == 0 && app.cloud().files->open(url.substr(7)).has_value();
  }
};

TEST(RoleLabels, OwnerAndMemberRights) {
  // Ownership puts its own label ahead of the rights, and the expected vector fixes the order as
  // well as the set of labels.
  EXPECT_EQ(roleLabels(storeMember(0, kOwnerEmail, "Wanjiru", "", true, defaultMemberRoles())),
            (std::vector<std::string>{"Store Owner", "Manage Users", "Manage Items", "Sale Items", "Receive Payment",
                                      "Add Stock", "Count Stock"}));
  // A right stored as false counts like one that is absent: of the three entries here, only the
  // two true ones give a label.
  EXPECT_EQ(roleLabels(storeMember(1, kCashierEmail, "Otieno", "", false,
                                   {{"sale", true}, {"manageUsers", false}, {"readReports", true}})),
            (std::vector<std::string>{"Sale Items", "Read Reports"}));
  EXPECT_EQ(roleLabels(storeMember(2, "a@b.ke", "Akinyi", "", false, {{"manageUsers", true}, {"supervisor", true}})),
            (std::vector<std::string>{"Manage Users", "Supervise"}));
  EXPECT_TRUE(roleLabels(Json{{"id", 3}}).empty()) << "a record without rights lists none";
}

TEST_F(MyProfilePageTest, LeavingTheNameFieldRestoresAsksAndWritesOnlyTheMembersOwnName) {
  open("/settings/my-profile", {{"lockScreen", false}});
  ASSERT_TRUE(contains(html(), "value=\"Wanjiru\""));
  // The whole record of another member is kept for comparison, because members share one list and
  // a careless write of that list could alter a neighbour.
  const Json cashierBefore = storedMember(1);

  // Emptied: the old name comes back and nothing is asked or written.
  leaveName("");
  EXPECT_TRUE(overlays().alerts().empty());
  EXPECT_EQ(storedName(0), "Wanjiru");
  EXPECT_TRUE(contains(html(), "value=\"Wanjiru\""));
  // The same name with spaces around it is no change.
  leaveName("  Wanjiru ");
  EXPECT_TRUE(overlays().alerts().empty());

  // Cancelled: the old name comes back.
  leaveName("Mama Wanjiru");
  ASSERT_EQ(topAlert(), "Change Your Display Name !");
  EXPECT_EQ(overlays().alerts().back().options.message, "from Wanjiru to Mama Wanjiru");
  EXPECT_TRUE(contains(html(), "value=\"Mama Wanjiru\"")) << "the field shows the name being asked about";
  press("cancel");
  EXPECT_EQ(storedName(0), "Wanjiru");
  EXPECT_TRUE(contains(html(), "value=\"Wanjiru\""));

  // Changed: written to the member's own record, nothing else of the list.
  leaveName("Mama Wanjiru");
  // The same name was cancelled just before, so this also shows that a cancelled question leaves
  // nothing behind that blocks asking again.
  press("change");
  EXPECT_EQ(storedName(0), "Mama Wanjiru");
  EXPECT_EQ(storedMember(1), cashierBefore);
  EXPECT_TRUE(contains(html(), "value=\"Mama Wanjiru\""));
  EXPECT_FALSE(store().isPinModelOpen) << "a single-user device does not lock";
}

TEST_F(MyProfilePageTest, ANewNameOnASharedDeviceLocksIt) {
  open("/settings/my-profile", {{"lockScreen", true}, {"admins", Json::array()}});
  // Acting as member 1 makes the next two checks meaningful: the write has to follow the acting
  // member, not the first record of the list.
  actAs(1);
  leaveName("Otieno O.");
  press("change");
  EXPECT_EQ(storedName(1), "Otieno O.");
  EXPECT_EQ(storedName(0), "Wanjiru");
  EXPECT_TRUE(store().isPinModelOpen);
}

TEST_F(MyProfilePageTest, PhoneChecksAndNormalisation) {
  open("/settings/my-profile", {{"lockScreen", false}});
  struct Case {
    std::string typed;
    std::string toast;   // the refusal, or empty when the change is asked and made
    std::string stored;  // the phone stored afterwards
  };
  // The rows run in order on one page, so each accepted phone is the starting point of the next.
  // "25471234567" has eleven digits, one short of a full number. A leading 0 is replaced by 254, a
  // bare nine-digit number gets 254 in front, and a full twelve-digit number is kept.
  for (const Case& c : std::vector<Case>{{"", "Missing phone number!", kOwnerPhone},
                                         {"0712", "Kindly enter phone correctly!", kOwnerPhone},
                                         {"25471234567", "Kindly enter phone correctly!", kOwnerPhone},
                                         {"0712345678", "", "254712345678"},
                                         {"722000111", "", "254722000111"},
                                         {"254733000222", "", "254733000222"}}) {
    SCOPED_TRACE(c.typed);
    // Read afresh for each row because the question quotes the old phone: the fifth row must ask
    // "from 254712345678 to 254722000111", the value the fourth row wrote.
    const std::string before = text(field(storedMember(0), "details"), "phone");
    app.session.fire("editPhone");
    ASSERT_TRUE(contains(html(), "Phone*"));
    app.session.type("phone", c.typed);
    app.session.fire("savePhone");
    if (!c.toast.empty()) {
      EXPECT_EQ(lastToast(), c.toast);
      EXPECT_TRUE(overlays().alerts().empty());
      // A refusal leaves the phone in editing, so it is closed by hand here; the accepted branch
      // needs no such step, since confirming ends the editing.
      app.session.fire("stopPhone");
    } else {
      ASSERT_EQ(topAlert(), "Change You Phone number !");
      EXPECT_EQ(overlays().alerts().back().options.message, "from " + before + " to " + c.stored);
      press("change");
      EXPECT_FALSE(contains(html(), "Phone*")) << "editing stops";
    }
    EXPECT_EQ(text(field(storedMember(0), "details"), "phone"), c.stored);
    // Moving the clock past the toast keeps a message of this row from being read as the answer to
    // the next one.
    app.advance(2500);  // the toast goes
  }
  // Cancelled: the phone stays.
  app.session.fire("editPhone");
  // A valid number is typed so that the question really appears; with an invalid one there would
  // be no alert to cancel and the check would prove nothing.
  app.session.type("phone", "0700000000");
  app.session.fire("savePhone");
  press("cancel");
  EXPECT_EQ(text(field(storedMember(0), "details"), "phone"), "254733000222");
}

TEST_F(MyProfilePageTest, AMemberWithoutManageUsersSeesTheirRightsAndNoPinChipOnASingleUserDevice) {
  open("/settings/my-profile", {{"lockScreen", false}});
  actAs(1);
  const std::string page = html();
  // The adjoining list items also prove that nothing is listed between these three rights, which
  // separate searches for each label would not.
  EXPECT_TRUE(contains(page, "<li>Sale Items</li><li>Receive Payment</li><li>Read Reports</li>"));
  EXPECT_FALSE(contains(page, "Manage Users"));
  EXPECT_TRUE(contains(page, "Email: otieno@duka.ke"));
  EXPECT_FALSE(contains(page, "update device pin"));
}

TEST_F(MyProfilePageTest, TheNewDevicePinMustBeFourDigitsAndTheHoldEndsWithTheFlow) {
  open("/settings/my-profile", {{"lockScreen", true}, {"admins", Json::array()}});
  actAs(0);
  app.session.fire("updatePin");
  ASSERT_EQ(topAlert(), "Change Your Device Pin!");
  // The hold starts with the first question, before any PIN is typed, so that the device cannot
  // lock while the member is still deciding.
  EXPECT_TRUE(store().preventLockScreen());
  press("cancel");
  EXPECT_FALSE(store().preventLockScreen()) << "a cancelled change lets the device lock";

  app.session.fire("updatePin");
  press("change");
  ASSERT_EQ(topAlert(), "Set your pin for the device");
  // One value fails by its length and the other by a character that is no digit. Both keep the
  // same alert on top with its error, so the member can correct the entry in place.
  for (const std::string refused : {"123", "12a4"}) {
    overlays().typeIntoAlert("pin", refused);
    press("Ok");
    ASSERT_EQ(topAlert(), "Set your pin for the device") << refused;
    EXPECT_EQ(overlays().alerts().back().entered.errors.at("pin"), "use 4 digits (numbers only)");
  }
  // Two refusals have passed and the hold is still on: it belongs to the whole flow, not to a
  // single press of the button.
  EXPECT_TRUE(store().preventLockScreen());
  overlays().typeIntoAlert("pin", "4321");
  press("Ok");
  EXPECT_TRUE(overlays().alerts().empty());
  // Kept in a named local because deviceUser hands back a pointer, and the document it searched
  // should outlive the checks made through it.
  const Json settings = deviceSettings();
  const Json* user = deviceUser(settings, 0);
  ASSERT_NE(user, nullptr);
  // The stored text is judged by pinMatches rather than compared with "4321", so the test does not
  // depend on the form in which the PIN is kept.
  EXPECT_TRUE(cloud::pinMatches(text(*user, "pin"), "4321"));
  EXPECT_FALSE(field(storedMember(0), "details").contains("pin")) << "the PIN stays on the device";
  EXPECT_FALSE(store().preventLockScreen());
}

TEST_F(MyProfilePageTest, ACancelledCameraLetsTheDeviceLockAgain) {
  open("/settings/my-profile", {{"lockScreen", true}, {"admins", Json::array()}});
  actAs(0);
  app.session.fire("updatePicture");
  EXPECT_TRUE(store().preventLockScreen());
  app.session.chooseFile("", "");  // the chooser closed without a picture
  EXPECT_FALSE(store().preventLockScreen());
  // The assertion guards the next line: calling back() on an empty list of alerts would be
  // undefined behaviour rather than a readable failure.
  ASSERT_FALSE(overlays().alerts().empty());
  EXPECT_EQ(overlays().alerts().back().options.subHeader, "Error in getting image");
  EXPECT_TRUE(overlays().loadings().empty());
}

TEST_F(MyProfilePageTest, APictureThatIsNoPictureIsRefusedAndTheHoldEnds) {
  open("/settings/my-profile", {{"lockScreen", false}});
  app.session.fire("updatePicture");
  app.session.chooseFile("plain text", "text/plain");
  // The refusal is looked for after settling, whereas the closed chooser in the previous case has
  // already released the hold when chooseFile returns.
  app.settle();
  EXPECT_FALSE(store().preventLockScreen());
  EXPECT_EQ(overlays().alerts().back().options.subHeader, "Error in getting image");
  EXPECT_FALSE(contains(html(), "Crop Image"));
}

TEST_F(MyProfilePageTest, ACroppedPhotoIsStoredAsTheMembersPhotoAndLocksASharedDevice) {
  open("/settings/my-profile", {{"lockScreen", true}, {"admins", Json::array()}});
  actAs(1);
  app.session.fire("updatePicture");
  app.session.chooseFile(fixture("portrait_on_its_side.jpg"), "image/jpeg");
  app.settle();
  ASSERT_TRUE(contains(html(), "Crop Image"));
  EXPECT_TRUE(store().preventLockScreen()) << "held while the member crops";
  EXPECT_TRUE(overlays().loadings().empty());

  // A tick before the cropper has a box keeps the dialog.
  forge("root/my-profile/crop", "useCrop", "not a box");
  ASSERT_TRUE(contains(html(), "Crop Image"));
  // The box travels as JSON text in the event's value: a 40 by 40 square whose top edge lies at
  // 60, with no extra turn.
  app.session.fire("useCrop", "", R"({"x":0,"y":60,"width":40,"height":40,"rotate":0})");
  app.settle();
  EXPECT_FALSE(contains(html(), "Crop Image"));
  const std::string photo = text(field(storedMember(1), "details"), "photo");
  // Checks that the address leads to a file that exists, since a well-formed address in the record
  // alone would not prove that the photo was saved.
  EXPECT_TRUE(stored(photo)) << photo;
  EXPECT_EQ(text(field(storedMember(0), "details"), "photo"), "");
  EXPECT_FALSE(store().preventLockScreen());
  // A new photo ends like a new name on a shared device: the hold is released and the PIN prompt
  // opens.
  EXPECT_TRUE(store().isPinModelOpen);
}

TEST_F(MyProfilePageTest, ClosingTheCropDialogKeepsTheOldPhotoAndEndsTheHold) {
  open("/settings/my-profile", {{"lockScreen", false}});
  app.session.fire("updatePicture");
  app.session.chooseFile(fixture("portrait_on_its_side.jpg"), "image/jpeg");
  app.settle();
  app.session.fire("closeCrop");
  EXPECT_FALSE(contains(html(), "Crop Image"));
  EXPECT_FALSE(store().preventLockScreen());
  // Looks for the key itself, so even an empty photo written on closing would fail.
  EXPECT_FALSE(field(storedMember(0), "details").contains("photo"));
}

TEST_F(MyProfilePageTest, ThePhoneAndTheDevicePinAreTypedOnTheNumericKeyboard) {
  open("/settings/my-profile", {{"lockScreen", true}, {"admins", Json::array()}});
  actAs(0);
  app.session.fire("editPhone");
  // The two fields are found by different attributes, the page's by its binding and the alert's by
  // its input name, and the expected input types differ too: tel shows the digits, password hides
  // them.
  EXPECT_TRUE(opensNumericKeyboard(html(), "data-bind=\"phone\"", "tel"));
  app.session.fire("updatePin");
  press("change");
  ASSERT_EQ(topAlert(), "Set your pin for the device");
  EXPECT_TRUE(opensNumericKeyboard(html(), "name=\"pin\"", "password"));
}

}  // namespace
}  // namespace vendrika::testing
