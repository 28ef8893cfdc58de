// The store page: the profile's fields saved on leaving them with their questions and refusals,
// the switches, the payment accounts with their limit and confirmed removal, the location, the
// logo, the M-Pesa number through the store service and its confirmation by a payment's code,
// and the owner-only rule held by the handlers themselves.
#include "service/held_payments.h"
#include "tests/ui/fixture_file.h"
#include "tests/ui/settings/store_page_fixture.h"
#include "tests/ui/store_service_host.h"
#include "ui/common/picture_processing.h"

#include <gtest/gtest.h>

#include <optional>
#include <tuple>

using namespace vendrika;
using namespace vendrika::testing;

namespace {

// The value the input of field `name` shows.
std::string shownValue(const std::string& html, const std::string& name) {
  // The marker stops right after the word value, so what follows decides between a filled and a
  // bare attribute. For the phone it is id="store-phone" value, followed by ="2547..." or by
  // nothing.
  const std::string id = "id=\"store-" + name + "\" value";
  const auto at = html.find(id);
  // A text no field would hold, so a missing input is not mistaken for an empty one when a test
  // expects "".
  if (at == std::string::npos) return "<no field>";
  const auto start = at + id.size();
  if (html.compare(start, 2, "=\"") != 0) return "";  // an empty value is written bare
  // Skips the equals sign and the opening quote, then cuts at the next quote. For ="abc" beginning
  // at 0, the closing quote is at 5 and the length is 5 - 0 - 2 = 3. Escaped characters come back
  // as they stand in the page.
  return html.substr(start + 2, html.find('"', start + 2) - start - 2);
}

// Goes through the dialog as an owner would and checks nothing itself, so the caller can use it
// for an accepted account and for one beyond the limit. An empty bBF means that no starting
// balance was typed.
void addAccount(StorePage& page, const std::string& name, const std::string& number, const std::string& bBF = "") {
  page.app.session.fire("openNewAccount");
  page.app.session.type("accountName", name);
  page.app.session.type("accountNumber", number);
  page.app.session.type("accountBBF", bBF);
  page.app.session.fire("saveAccount");
  page.app.settle();  // the store's listeners bring the change back
}

}  // namespace

TEST(MyStorePage, TextFieldsAskBeforeSavingAndPutBackWhatIsRefused) {
  // One field left once: what is typed, which alerts must appear, which button answers, and what
  // all three stored fields hold afterwards. Listing all three exposes a save that touches a field
  // it should not.
  struct Case {
    const char* what;
    std::string field, typed;
    std::vector<std::pair<std::string, std::string>> alerts;  // header and message, in order
    std::string press;                                        // button of the last alert
    std::string storedName, storedEmail, storedPhone;
  };
  const std::string name = "Mama Wanjiru Shop", email = "duka@mail.ke", phone = "254700000000";
  const std::vector<Case> cases = {
      {"an unchanged name asks nothing", "name", name, {}, "", name, email, phone},
      {"cancel keeps the name", "name", "Wanjiru Hardware", {{"Change Store name !", "from " + name + " to Wanjiru Hardware"}},
       "cancel", name, email, phone},
      {"change writes the name", "name", "Wanjiru Hardware", {{"Change Store name !", "from " + name + " to Wanjiru Hardware"}},
       "change", "Wanjiru Hardware", email, phone},
      {"an empty name is refused", "name", "  ", {}, "", name, email, phone},
      {"an invalid e-mail is refused", "email", "duka.mail.ke", {{"invalid email", "duka.mail.ke"}}, "okay", name, email, phone},
      {"cancel keeps the e-mail", "email", "shop@mail.ke", {{"Change Store Email !", "from duka@mail.ke to shop@mail.ke"}},
       "cancel", name, email, phone},
      {"change writes the e-mail", "email", "shop@mail.ke", {{"Change Store Email !", "from duka@mail.ke to shop@mail.ke"}},
       "change", name, "shop@mail.ke", phone},
      {"an invalid phone is refused", "phone", "12345", {{"invalid phone", "12345"}}, "okay", name, email, phone},
      {"a local phone is stored with the country code", "phone", "0712345678",
       {{"Change Store Phone !", "from 254700000000 to 254712345678"}}, "change", name, email, "254712345678"},
      {"a full phone typed as stored elsewhere is saved too", "phone", "254712345678",
       {{"Change Store Phone !", "from 254700000000 to 254712345678"}}, "change", name, email, "254712345678"},
      {"the stored phone typed locally is no change", "phone", "0700000000", {}, "", name, email, phone},
  };
  for (const Case& c : cases) {
    // Each case starts from a new store, so the stored values in the table are always compared
    // with the same beginning and the order of the rows does not matter.
    StorePage page;
    // Entering comes before leaving, as focus comes before blur in a browser; the page gets both
    // events in their natural order.
    page.app.session.fire("enterField", c.field);
    page.app.session.fire("leaveField", c.field, c.typed);
    for (std::size_t i = 0; i < c.alerts.size(); ++i) {
      // The count is asserted before the header is read, because reading the last alert needs one
      // to exist. It also shows that a single question is open, not a stack of them.
      ASSERT_EQ(page.overlays().alerts().size(), 1u) << c.what;
      EXPECT_EQ(page.alertHeader(), c.alerts[i].first) << c.what;
      EXPECT_EQ(page.overlays().alerts().back().options.message, c.alerts[i].second) << c.what;
      // The button is pressed only at the last expected alert. With a list of one, i is 0 and i +
      // 1 equals the size, so it is pressed at once; an empty list skips the loop and presses
      // nothing.
      if (i + 1 == c.alerts.size()) page.overlays().pressAlertButton(c.press);
      page.app.settle();
    }
    EXPECT_TRUE(page.overlays().alerts().empty()) << c.what;
    const Json store = page.storeDoc();
    EXPECT_EQ(text(store, "name"), c.storedName) << c.what;
    EXPECT_EQ(text(page.adminsDoc(), "name"), c.storedName) << c.what << ": the name lives in both documents";
    EXPECT_EQ(text(field(store, "contacts"), "email"), c.storedEmail) << c.what;
    EXPECT_EQ(text(field(store, "contacts"), "phone"), c.storedPhone) << c.what;
    // Whatever happened, the field shows what is stored.
    const std::string stored = c.field == "name" ? c.storedName : c.field == "email" ? c.storedEmail : c.storedPhone;
    // This matters most after a cancel or a refusal, where the typed text has to give way to the
    // stored value. A phone typed as 0712345678 must likewise come back as 254712345678.
    EXPECT_EQ(shownValue(page.html(), c.field), stored) << c.what;
  }
}

TEST(MyStorePage, AStoreWithoutContactsGetsThemOneByOne) {
  StorePage page;
  // Contacts are set to null as a whole, not to an empty object, so the page must cope with
  // reading an e-mail and a phone out of nothing.
  page.app.store().update("stores", kStoreId, {cloud::FieldChange::set("contacts", nullptr)});
  page.app.settle();
  EXPECT_EQ(shownValue(page.html(), "email"), "");
  page.app.session.fire("enterField", "phone");
  page.app.session.fire("leaveField", "phone", "0712345678");
  // The two spaces after "from" are correct: the old phone is empty and stands between them.
  EXPECT_EQ(page.overlays().alerts().back().options.message, "from  to 254712345678");
  page.overlays().pressAlertButton("change");
  page.app.settle();
  // Comparing the whole object shows that saving the phone creates contacts with that one entry
  // and adds no empty e-mail beside it.
  EXPECT_EQ(field(page.storeDoc(), "contacts"), (Json{{"phone", "254712345678"}}));
  EXPECT_EQ(shownValue(page.html(), "phone"), "254712345678");
}

TEST(MyStorePage, SwitchesWriteTheirFieldAtOnce) {
  StorePage page;
  // Every switch is turned on and then off, so at least one of the two writes differs from the
  // starting value, whatever that was.
  for (const char* name : {"negotiatePrice", "disableTrainingMode", "allowCash", "allowCredit", "allowTotalDiscount"}) {
    page.app.session.fireOn(kPageId, "setSwitch", {name, "", "", true});
    EXPECT_EQ(field(page.adminsDoc(), name), Json(true)) << name;
    EXPECT_TRUE(contains(page.html(), std::string("data-arg=\"") + name + "\" checked")) << name;
    page.app.session.fireOn(kPageId, "setSwitch", {name, "", "", false});
    EXPECT_EQ(field(page.adminsDoc(), name), Json(false)) << name;
  }
  // Only the page's own switches: the argument comes from the page.
  page.app.session.fireOn(kPageId, "setSwitch", {"mpesaQRCodeActive", "", "", true});
  // The name is refused although the event itself is well formed; without that check a forged
  // argument could set any field of the document.
  EXPECT_TRUE(field(page.adminsDoc(), "mpesaQRCodeActive").is_null());
}

TEST(MyStorePage, AccountsNeedNameAndNumberAndStopAtFive) {
  StorePage page;
  page.app.session.fire("openNewAccount");
  // Only the number is filled, so the first refusal must be about the name; the next attempt turns
  // this round and must complain about the number.
  page.app.session.type("accountNumber", "0711000000");
  page.app.session.fire("saveAccount");
  ASSERT_EQ(page.overlays().toasts().size(), 1u);
  EXPECT_EQ(page.overlays().toasts().back().options.message, "missing account name");
  EXPECT_EQ(page.overlays().toasts().back().options.color, "danger");
  // The dialog is still open after the refusal, so the missing name is typed into the same form
  // instead of opening a new one.
  page.app.session.type("accountName", "Equity");
  page.app.session.type("accountNumber", "");
  page.app.session.fire("saveAccount");
  EXPECT_EQ(page.overlays().toasts().back().options.message, "missing account Number");
  EXPECT_TRUE(contains(page.html(), "Create new Account")) << "the dialog stays open";
  // The half-filled form is closed, so the accounts added below start from a dialog opened anew.
  page.app.session.fire("closeAccountDialog");

  // The number stays text, which keeps its leading zero, while the starting balance typed as
  // "1500" is stored as the number 1500.
  addAccount(page, "Equity", "0110", "1500");
  const Json first = field(page.adminsDoc(), "accounts")[0];
  EXPECT_EQ(text(first, "name"), "Equity");
  EXPECT_EQ(text(first, "number"), "0110");
  EXPECT_EQ(field(first, "bBF"), Json(1500));
  EXPECT_EQ(text(field(field(first, "creator"), "details"), "email"), kOwnerEmail);
  // The time is compared exactly with the session's own clock, which the test controls, so no
  // tolerance is needed.
  EXPECT_EQ(field(first, "time"), Json(page.app.session.clock().now()));
  // Adds four accounts, "Bank 2" to "Bank 5" with the numbers 1002 to 1005, which together with
  // the first one reach the limit of five.
  for (int i = 2; i <= 5; ++i) addAccount(page, "Bank " + std::to_string(i), std::to_string(1000 + i));
  // Index 1 is the second account, added without a balance: nothing typed must stay null and not
  // become 0.
  EXPECT_TRUE(field(field(page.adminsDoc(), "accounts")[1], "bBF").is_null()) << "no starting balance typed";
  EXPECT_TRUE(contains(page.html(), "<b>Bank 5:</b>"));

  // The sixth is complete in itself, so the limit is the one reason left for refusing it.
  addAccount(page, "Sixth", "9999");
  EXPECT_EQ(page.alertHeader(), "Failed to create Account \xF0\x9F\x98\x94");
  EXPECT_EQ(page.overlays().alerts().back().options.message, "You have exceeded number of Accounts");
  EXPECT_EQ(field(page.adminsDoc(), "accounts").size(), 5u);
  EXPECT_FALSE(contains(page.html(), "Create new Account")) << "the dialog closes";
}

TEST(MyStorePage, RemovingAnAccountTakesItsNumberTyped) {
  StorePage page;
  addAccount(page, "Equity", "0110");
  addAccount(page, "KCB", "0220");
  // The argument is the position in the list, counted from 0, so "1" opens the second account.
  page.app.session.fire("openAccount", "1");
  EXPECT_TRUE(contains(page.html(), "Payment Method Account"));
  EXPECT_TRUE(contains(page.html(), std::string("<b>Created by:</b> ") + kOwnerEmail));
  page.app.session.fire("removeAccount");
  EXPECT_FALSE(contains(page.html(), "Payment Method Account")) << "the dialog closes first";
  EXPECT_EQ(page.alertHeader(), "Delete Account \xE2\x9A\xA0\xEF\xB8\x8F");
  // The number to be typed is shown as the placeholder, so the owner can read it but still has to
  // enter it.
  EXPECT_EQ(page.overlays().alerts().back().options.inputs.at(0).placeholder, "0220");
  // This number does exist in the store, so a check that merely looks for it among the accounts
  // would accept it; it has to be compared with the account that was opened.
  page.overlays().typeIntoAlert("accountNumber", "0110");  // another account's number
  page.overlays().pressAlertButton("Delete");
  page.app.settle();
  EXPECT_EQ(page.alertHeader(), "Failed to Delete \xF0\x9F\x98\x94");
  EXPECT_EQ(page.overlays().alerts().back().options.message, "Account Number Mismatch");
  // The failure alert is answered first, so that the second attempt finds its own question on top.
  page.overlays().pressAlertButton("Okay");
  EXPECT_EQ(field(page.adminsDoc(), "accounts").size(), 2u);

  page.app.session.fire("openAccount", "1");
  page.app.session.fire("removeAccount");
  page.overlays().typeIntoAlert("accountNumber", "0220");
  page.overlays().pressAlertButton("Delete");
  page.app.settle();
  const Json accounts = field(page.adminsDoc(), "accounts");
  // The size is asserted before element 0 is read, and the check after it shows that the other
  // account is the one that survived.
  ASSERT_EQ(accounts.size(), 1u);
  EXPECT_EQ(text(accounts[0], "number"), "0110");
}

TEST(MyStorePage, LocationFromTheDeviceOrTypedWhereItCannotTell) {
  StorePage page;
  // Runs the question up to the point where the page asks the browser for a position and returns
  // the id of that request. The answer has to carry this id to be matched with it.
  auto askPosition = [&] {
    page.app.session.fire("changeLocation");
    EXPECT_EQ(page.alertHeader(), "Use Device location as store location!");
    // Throws away what was sent earlier, so the loop below can find only a position request caused
    // by this press.
    page.app.session.takeSent();
    page.overlays().pressAlertButton("Ok");
    page.app.settle();
    for (const auto& message : page.app.session.takeSent())
      if (message.value("cmd", "") == "position") return message.at("id");
    ADD_FAILURE() << "no position asked";
    // Records the failure and still returns a value of the same type as the id above, as a lambda
    // without a stated return type requires.
    return nlohmann::json();
  };
  auto answer = [&](const nlohmann::json& id, bool ok, const nlohmann::json& value) {
    // Plays the browser's part by feeding the session the message that a real device would send
    // back, either with a position or with an error text.
    page.app.session.session().receive(nlohmann::json{{"t", "bridge"}, {"id", id}, {"ok", ok}, {"value", value}}.dump());
    page.app.settle();
  };

  answer(askPosition(), true, {{"accuracy", 12.5}, {"latitude", -1.2921}, {"longitude", 36.8219}});
  EXPECT_EQ(field(field(page.storeDoc(), "contacts"), "position"),
            (Json{{"accuracy", 12.5}, {"latitude", -1.2921}, {"longitude", 36.8219}}));
  EXPECT_EQ(text(field(page.storeDoc(), "contacts"), "email"), "duka@mail.ke") << "the other contacts stay";
  EXPECT_TRUE(contains(page.html(), "Store Location -1.2921, 36.8219"));

  // A refused position does not end the flow: the page turns to a dialog where the coordinates are
  // typed.
  answer(askPosition(), false, "User denied Geolocation");
  ASSERT_EQ(page.alertHeader(), "Store Location");
  // The longitude typed next is valid, so the latitude alone can be what keeps the dialog open.
  page.overlays().typeIntoAlert("latitude", "95");
  page.overlays().typeIntoAlert("longitude", "36.9");
  page.overlays().pressAlertButton("Ok");
  EXPECT_EQ(page.alertHeader(), "Store Location") << "a latitude beyond 90 stays in the dialog";
  page.overlays().typeIntoAlert("latitude", "-0.0917");
  page.overlays().typeIntoAlert("longitude", "34.768");
  page.overlays().pressAlertButton("Ok");
  page.app.settle();
  // The list must be empty here: accepted coordinates close the dialog, while refused ones left it
  // standing above.
  EXPECT_TRUE(page.overlays().alerts().empty());
  EXPECT_EQ(field(field(page.storeDoc(), "contacts"), "position"),
            (Json{{"accuracy", nullptr}, {"latitude", -0.0917}, {"longitude", 34.768}}));
}

TEST(MyStorePage, LogoIsReencodedIntoABigAndASmallPicture) {
  StorePage page;
  page.app.session.fire("updateLogo");
  page.app.session.chooseFile(fixture("logo.png"), "image/png");
  page.app.settle();
  // Kept until the end of the test, where the failed second upload must leave exactly this object
  // in place.
  const Json logo = field(page.storeDoc(), "logo");
  ASSERT_TRUE(logo.is_object()) << page.html();
  // Both sizes go through the same checks; only the longest allowed side differs, kLogoSide for
  // the big picture and 100 for the small one.
  for (const auto& [size, maxSide] : {std::pair{"big", util::kLogoSide}, std::pair{"small", 100}}) {
    const std::string url = text(logo, size);
    // Searched for rather than expected at the start, so an address with something before /files/
    // works too. The token begins seven characters further on, after that prefix.
    const auto token = url.find("/files/");
    ASSERT_NE(token, std::string::npos) << url;
    const auto stored = page.app.cloud().files->open(url.substr(token + 7));
    ASSERT_TRUE(stored) << size;
    EXPECT_EQ(stored->contentType, "image/png") << "a transparent logo keeps its transparency";
    // PNG's header gives the size: width and height at bytes 16 and 20.
    auto side = [&](std::size_t at) {
      // Read as unsigned so that bytes above 127 do not turn negative. PNG stores numbers with the
      // highest byte first: the bytes 0, 0, 0, 100 give 100, and 0, 0, 1, 144 give 256 + 144 =
      // 400.
      const auto* b = reinterpret_cast<const unsigned char*>(stored->bytes.data() + at);
      return (b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
    };
    EXPECT_EQ(side(16), maxSide) << size;
    // The expected height is half the width, so the proportions must survive the scaling: the
    // small picture is 100 by 50.
    EXPECT_EQ(side(20), maxSide / 2) << size;
  }
  EXPECT_TRUE(contains(page.html(), "<img class=\"store-logo\" src=\"" + text(logo, "small") + "\""));

  // Not a picture: the logo stays as it was and the owner is told.
  page.app.session.fire("updateLogo");
  // The bytes begin like a GIF and the media type agrees, so the refusal has to come from reading
  // the picture and not from its label.
  page.app.session.chooseFile("GIF89a not really", "image/gif");
  page.app.settle();
  EXPECT_EQ(field(page.storeDoc(), "logo"), logo);
  ASSERT_FALSE(page.overlays().toasts().empty());
  EXPECT_EQ(page.overlays().toasts().back().options.color, "danger");
}

TEST(LogoPictures, AnOpaquePhotoBecomesJpegWithinTheCap) {
  const util::LogoPictures logo = util::makeLogoPictures(fixture("shelf.jpg"));
  EXPECT_EQ(logo.big.mediaType, "image/jpeg");
  EXPECT_EQ(logo.small.mediaType, "image/jpeg");
  // The longer side is limited, whichever it is, so the check holds for upright and for wide
  // photos.
  EXPECT_LE(std::max(logo.big.size.width, logo.big.size.height), util::kLogoSide);
  EXPECT_LE(std::max(logo.small.size.width, logo.small.size.height), 100);
  EXPECT_THROW(util::makeLogoPictures("not a picture"), util::PictureError);
}

TEST(MyStorePage, ShortCodeIsSavedThroughTheStoreService) {
  // The port comes first because the page needs the service's address before the service runs. The
  // service is declared last and is therefore destroyed first, while the page and the port it
  // refers to still exist.
  ReservedPort port;
  StorePage page("/settings/my-store", port.origin());
  StoreServiceHost service{page.app, port};
  // The service acts only for an owner who proved the address.
  page.app.store().update("authAccounts", page.root.store().signedInUser->uid, {cloud::FieldChange::set("emailVerified", true)});

  // Two digits are too few for the five to seven that the service accepts, so this attempt ends in
  // a toast and writes nothing.
  page.app.session.type("shortCode", "12");
  page.app.session.fire("saveShortCode");
  // Waits for the answer instead of only settling, because it comes from the service through the
  // port and not from the page's own work.
  ASSERT_TRUE(runUntil(page.app, [&] { return !page.overlays().toasts().empty(); }));
  EXPECT_EQ(page.overlays().toasts().back().options.message, "A till or pay-bill number has 5 to 7 digits");
  EXPECT_TRUE(field(page.adminsDoc(), "mpesaShortCode").is_null());

  page.app.session.type("shortCode", "174379");
  page.app.session.type("shortCodeKind", "paybill");
  page.app.session.fire("saveShortCode");
  ASSERT_TRUE(runUntil(page.app, [&] { return text(page.adminsDoc(), "mpesaShortCode") == "174379"; }))
      << page.overlays().toasts().back().options.message;
  EXPECT_EQ(text(page.adminsDoc(), "mpesaShortCodeKind"), "paybill");
  // The indicator ends with the service's answer, which a loaded machine may deliver a little later.
  EXPECT_TRUE(runUntil(page.app, [&] { return page.overlays().loadings().empty(); }));
}

// A saved number brings the store none of its payments until the owner confirms it with the code
// of a payment made to it (this service has no M-Pesa settings to register the number with).
TEST(MyStorePage, ASavedNumberIsConfirmedWithTheCodeOfAPaymentToIt) {
  ReservedPort port;
  StorePage page("/settings/my-store", port.origin());
  StoreServiceHost service{page.app, port};
  page.app.store().update("authAccounts", page.root.store().signedInUser->uid, {cloud::FieldChange::set("emailVerified", true)});
  // The payment is put on hold before the number is saved. It names the same short code, so the
  // test can show that saving alone does not hand it over.
  service::holdPayment(page.app.store(), "SAB12CD34E",
                       Json{{"TransID", "SAB12CD34E"}, {"TransAmount", "350.00"}, {"BusinessShortCode", "174379"},
                            {"MSISDN", "254700000001"}, {"FirstName", "Wanjiru"}},
                       "174379", page.app.session.clock().now());
  // A function rather than a stored result: the query runs again at each check and sees the
  // payments as they are at that moment.
  const auto storesPayments = [&] {
    return page.app.store().query(cloud::Query("stkToolDirectPays").where("storeID", "==", kStoreId));
  };

  page.app.session.type("shortCode", "174379");
  page.app.session.fire("saveShortCode");
  ASSERT_TRUE(runUntil(page.app, [&] { return text(page.adminsDoc(), "mpesaShortCode") == "174379"; }));
  // The number is stored at once but marked as unproven, and it is this mark that keeps the
  // confirmation form on the page.
  EXPECT_EQ(page.adminsDoc()["mpesaShortCodeProven"], false);
  EXPECT_TRUE(contains(page.html(), "Confirm Number"));
  EXPECT_TRUE(storesPayments().empty());

  page.app.session.type("proofCode", "NOPE123");
  page.app.session.fire("proveShortCode");
  // Waits for a toast in the danger colour, because one left by the successful save must not end
  // the wait.
  ASSERT_TRUE(runUntil(page.app, [&] {
    return !page.overlays().toasts().empty() && page.overlays().toasts().back().options.color == "danger";
  }));
  EXPECT_EQ(page.overlays().toasts().back().options.message, "No payment to 174379 in the last 7 days has this code");
  EXPECT_TRUE(storesPayments().empty());

  // The code is typed in lower case although the payment is held in capitals, so case must not
  // matter when the two are compared.
  page.app.session.type("proofCode", "sab12cd34e");
  page.app.session.fire("proveShortCode");
  // The stored mark is awaited first and the toast separately, since the document and the message
  // need not arrive at the same moment.
  ASSERT_TRUE(runUntil(page.app, [&] { return flag(page.adminsDoc(), "mpesaShortCodeProven"); }));
  EXPECT_TRUE(runUntil(page.app, [&] {
    return !page.overlays().toasts().empty() && page.overlays().toasts().back().options.message == "M-Pesa number confirmed";
  }));
  EXPECT_FALSE(contains(page.html(), "Confirm Number"));
  // Exactly one payment now belongs to the store, and it keeps the payment's code as its document
  // id.
  ASSERT_EQ(storesPayments().size(), 1u);
  EXPECT_EQ(storesPayments()[0].id, "SAB12CD34E");
}

TEST(MyStorePage, OnlyTheOwnerSeesItAndItsHandlersRefuseAnyoneElse) {
  StorePage page;
  // An owner's question still open when a cashier takes over the device.
  page.app.session.fire("enterField", "name");
  page.app.session.fire("leaveField", "name", "Otieno Shop");
  ASSERT_EQ(page.alertHeader(), "Change Store name !");
  page.actAs(cashierRecord());
  EXPECT_FALSE(contains(page.html(), "Store's Profile"));
  EXPECT_FALSE(contains(page.html(), "Store Name"));
  // The owner's question can still be answered after the change of member, so the right has to be
  // checked again when the button is pressed, not only when the question was asked.
  page.overlays().pressAlertButton("change");
  page.app.settle();
  EXPECT_EQ(text(page.storeDoc(), "name"), "Mama Wanjiru Shop");

  // Events the page would never send to the cashier: the session refuses what was not shown,
  // and the handlers refuse it themselves when it reaches them all the same.
  EXPECT_THROW(page.app.session.fireOn(kPageId, "setSwitch", {"allowCredit", "", "", true}), std::runtime_error);
  // Both documents are copied before the forged events, because a handler that slips through could
  // write to either of them.
  const Json before = page.adminsDoc();
  const Json storeBefore = page.storeDoc();
  // Taking the component itself goes round the session's check, which leaves the handlers' own
  // refusal as the only thing tested.
  runtime::Component& handlers = *page.root.page();
  // The events form complete sequences: open an account, fill in its name and number, save it;
  // enter the phone and leave it changed; type a code and prove it. If one handler let the cashier
  // in, the steps after it would have what they need to write something.
  for (const auto& [handler, arg, value] : std::vector<std::tuple<std::string, std::string, std::string>>{
           {"setSwitch", "allowCredit", ""},
           {"openNewAccount", "", ""},
           {runtime::bindingHandler("accountName"), "", "Forged"},
           {runtime::bindingHandler("accountNumber"), "", "1"},
           {"saveAccount", "", ""},
           {"enterField", "phone", ""},
           {"leaveField", "phone", "0711111111"},
           {"saveShortCode", "", ""},
           {runtime::bindingHandler("proofCode"), "", "SAB12CD34E"},
           {"proveShortCode", "", ""}})
    EXPECT_TRUE(handlers.dispatch(handler, {arg, value, "", true})) << handler;
  page.app.settle();
  EXPECT_EQ(page.adminsDoc(), before);
  EXPECT_EQ(page.storeDoc(), storeBefore);
  // A forged change of the phone must not even raise the question, since answering it would be the
  // next step towards a write.
  EXPECT_TRUE(page.overlays().alerts().empty());
}

TEST(MyStorePage, TheStorePhoneIsTypedOnTheNumericKeyboard) {
  StorePage page;
  EXPECT_TRUE(opensNumericKeyboard(page.html(), "id=\"store-phone\"", "tel"));
}
