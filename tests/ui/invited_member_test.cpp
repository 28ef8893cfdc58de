// An invited member's first steps: the sign-in link of the welcome mail fills in the address and
// opens the form it names, and an invited address that is not verified yet is told to follow the
// link mailed to it (and can have it sent again) instead of being offered only a new store.
#include <gtest/gtest.h>

#include "tests/ui/outbox.h"
#include "tests/ui/store_dialogs_page.h"
#include "ui/cloud/accounts.h"

namespace vendrika::testing {
namespace {

// Runs the whole app in a test fixture and reads results from the store dialogs page, the rendered
// HTML and the mails written to the data directory. The first test builds real links and opens one
// fresh app per link. The others share a fixture that writes store records straight into the
// document store, then signs juma in. Stores have to be written before the sign-in, because the
// tests check what that sign-in finds. A verification token cut from a mail closes the loop by
// being handed to the accounts service directly.
TEST(SignInLink, FillsInTheAddressAndOpensTheFormItNames) {
  // The address part of what the welcome mail links to.
  auto linked = [](bool registering) {
    // The address goes in with capitals and is expected in lower case on the form, so the cases
    // below also cover its normalisation.
    const std::string link = cloud::signInLink("https://pos.example.ke/", "Juma@Duka.ke", registering);
    EXPECT_EQ(link.rfind("https://pos.example.ke/?", 0), 0u) << link;
    // Cuts off the origin and keeps the slash, leaving a path such as "/?..." that the app can be
    // opened at.
    return link.substr(std::string("https://pos.example.ke").size());
  };
  struct Case {
    const char* name;
    std::string url;
    std::string email;  // filled in
    std::string view;
  };
  // The first two rows use generated links, the last two are written by hand to carry values the
  // generator is not asked for: an address that decodes to markup, and a view other than the two
  // sign-in forms, which falls back to Login.
  const Case cases[] = {
      {"an address without an account", linked(true), "juma@duka.ke", "Register"},
      {"an address with an account", linked(false), "juma@duka.ke", "Login"},
      {"an address the form would refuse fills in nothing", "/?email=%22%3E%3Cb%3Ejuma&view=Register", "", "Register"},
      {"no other form can be named", "/?email=juma%40duka.ke&view=Reset%20Password", "juma@duka.ke", "Login"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new app for each row, so that no open dialog or filled-in field carries over from the row
    // before.
    AppFixture app;
    StoreDialogsPage& page = openStoreDialogs(app, c.url);
    ASSERT_TRUE(page.store.isLoginModalOpen);
    EXPECT_EQ(page.login.view(), c.view);
    const std::string html = app.session.html();
    if (!c.email.empty()) EXPECT_TRUE(contains(html, "value=\"" + c.email + "\"")) << html;
    EXPECT_FALSE(contains(html, "<b>juma"));
    EXPECT_EQ(app.session.url(), "/") << "the address no longer carries the link's parameters";
  }
}

class InvitedMember : public ::testing::Test {
 protected:
  // A store of owner@duka.ke that invited juma@duka.ke, and stores juma made: those name juma
  // as their creator.
  void inviteTo(const std::string& id) {
    app.store().set("stores", id, Json{{"name", "Mama Duka"}, {"userName", "mama_duka"}});
    app.store().set("storesAdmins", id,
                    Json{{"name", "Mama Duka"},
                         {"admins", {"owner@duka.ke", kJuma}},
                         {"adminsDetails",
                          {Json{{"id", 0}, {"owner", true}, {"details", {{"email", "owner@duka.ke"}}}},
                           Json{{"id", 1},
                                {"owner", false},
                                {"details", {{"email", kJuma}}},
                                {"creator", {{"email", "owner@duka.ke"}}}}}}});
  }
  // Unlike an invitation, the only admin entry is juma's own and names juma as creator. That
  // difference decides whether the store opens before the address is verified.
  void makeOwn(const std::string& id, const std::string& name) {
    app.store().set("stores", id, Json{{"name", name}, {"userName", id}});
    app.store().set("storesAdmins", id,
                    Json{{"name", name},
                         {"admins", {kJuma}},
                         {"adminsDetails",
                          {Json{{"id", 0}, {"owner", true}, {"details", {{"email", kJuma}}},
                                {"creator", {{"email", kJuma}}}}}}});
  }
  // The sign-in callback ignores its result; the tests judge the outcome by which dialog is open
  // once the app has settled.
  void signInUnverified() {
    app.createUnverifiedAccount(kJuma, "Duka#2024");
    page.store.signIn(kJuma, "Duka#2024", [](const std::optional<std::string>&) {});
    app.settle();
  }
  // Returns what follows "token=" up to a line break, quote or tag, so a link ending in abc before
  // a quote gives "abc". A mail without the link gives an empty string, and a token that ends the
  // mail is taken to its end.
  static std::string verificationToken(const std::string& mail) {
    const std::size_t start = mail.find("/auth/verify?token=");
    if (start == std::string::npos) return "";
    const std::size_t from = start + std::string("/auth/verify?token=").size();
    return mail.substr(from, mail.find_first_of("\r\n\"<", from) - from);
  }

  static constexpr const char* kJuma = "juma@duka.ke";
  const std::string kNotice = "Stores that added juma@duka.ke as a member open once you verify this address: "
                              "follow the link mailed to it.";
  AppFixture app;
  // Has to stay below app: members are initialised in the order they are declared, and this
  // reference is obtained from the app.
  StoreDialogsPage& page = openStoreDialogs(app);
};

TEST_F(InvitedMember, IsToldToVerifyTheAddressCanHaveTheLinkSentAgainAndThenTheStoreOpens) {
  inviteTo("invited");
  signInUnverified();
  ASSERT_TRUE(page.store.isNewStoreModalOpen);
  EXPECT_EQ(page.store.storesAwaitingVerification, 1u);
  EXPECT_TRUE(contains(app.session.html(), kNotice)) << app.session.html();

  // Fixes the count before the resend, so that the second mail below can only come from the
  // button.
  ASSERT_EQ(mailsTo(app.dataDir(), kJuma).size(), 1u) << "the registration's link";
  app.session.fireOn(kNewStoreId, "sendVerificationAgain", runtime::Event{});
  ASSERT_FALSE(app.session.overlays().toasts().empty());
  const auto& toast = app.session.overlays().toasts().back().options;
  EXPECT_EQ(toast.message, "A new verification link has been mailed to juma@duka.ke.");
  EXPECT_EQ(toast.color, "success");
  const std::vector<std::string> mails = mailsTo(app.dataDir(), kJuma);
  ASSERT_EQ(mails.size(), 2u);

  // Following the new link opens the store that invited the address.
  ASSERT_EQ(app.cloud().accounts->verifyEmail(verificationToken(mails[1])), cloud::LinkTokenState::Valid);
  // The address was verified through the service and not through the page, so the page has to
  // notice by itself; the test keeps the app running until it does.
  ASSERT_TRUE(runUntil(app, [&] { return page.store.storeId() == "invited"; }));
  EXPECT_FALSE(page.store.isNewStoreModalOpen);
  EXPECT_EQ(page.store.storesAwaitingVerification, 0u);
  EXPECT_FALSE(contains(app.session.html(), kNotice));
}

TEST_F(InvitedMember, TheStoreChoiceSaysSoToo) {
  makeOwn("own-a", "Juma Kiosk");
  makeOwn("own-b", "Juma Bar");
  inviteTo("invited");
  signInUnverified();
  ASSERT_TRUE(page.store.isSelectStoreModalOpen);
  // Three stores name juma, but only the two juma created are listed; the invited one waits for
  // verification.
  EXPECT_EQ(page.store.signedInUserStores.size(), 2u) << "the stores the account made open at once";
  EXPECT_TRUE(contains(app.session.html(), kNotice));
  // The same handler as in the new store dialog, here fired on the store choice, which has to
  // offer it too.
  app.session.fireOn(kSelectStoreId, "sendVerificationAgain", runtime::Event{});
  EXPECT_EQ(mailsTo(app.dataDir(), kJuma).size(), 2u);
}

TEST_F(InvitedMember, AVerifiedAddressIsNotAskedAgain) {
  inviteTo("invited");
  makeOwn("own-a", "Juma Kiosk");
  makeOwn("own-b", "Juma Bar");
  app.createAccount(kJuma, "Duka#2024");
  page.store.signIn(kJuma, "Duka#2024", [](const std::optional<std::string>&) {});
  app.settle();
  ASSERT_TRUE(page.store.isSelectStoreModalOpen);
  // The two own stores and the invited one, since nothing is held back from a verified address.
  EXPECT_EQ(page.store.signedInUserStores.size(), 3u);
  // Looks for a fragment of the notice instead of its full text, so a differently worded beginning
  // would be caught as well.
  EXPECT_FALSE(contains(app.session.html(), "verify this address"));
}

}  // namespace
}  // namespace vendrika::testing
